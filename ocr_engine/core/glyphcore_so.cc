// The shared object is built from glyphcore_core, linked whole.
