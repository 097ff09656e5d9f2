// libTolvernOCRdetect.so: the QXOCR_ exports are defined beside this file.
// The image code is linked in from tolvern_image.
