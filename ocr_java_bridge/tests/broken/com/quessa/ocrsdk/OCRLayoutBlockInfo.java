package com.quessa.ocrsdk;

/** An outdated shape of the block class: "nTextType" is missing. */
public class OCRLayoutBlockInfo {
    public int nImageBackground;
    public int nLayoutType;
    public TOCRRECT iRect;
}
