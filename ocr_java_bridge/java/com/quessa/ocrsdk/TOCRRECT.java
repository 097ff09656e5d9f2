package com.quessa.ocrsdk;

/** A rectangle in pixels, right and bottom inclusive. */
public class TOCRRECT {
    public int left;
    public int top;
    public int right;
    public int bottom;

    public TOCRRECT() {}

    public TOCRRECT(int left, int top, int right, int bottom) {
        this.left = left;
        this.top = top;
        this.right = right;
        this.bottom = bottom;
    }
}
