package com.quessa.ocrsdk;

/** A block of an image buffer to recognise: its rectangle and kinds. */
public class OCRLayoutBlockInfo {
    /** 1 invert the block, 2 invert it when it looks negative, other never. */
    public int nImageBackground;
    public int nLayoutType;
    public int nTextType;
    /** Inclusive pixel rectangle inside the buffer. */
    public TOCRRECT iRect;
}
