package com.quessa.ocrsdk;

/**
 * Native door into the OCR kit. libQxOcrSdk.so is found on java.library.path
 * and loads libTolvernOCRdetect.so from its own folder.
 *
 * <p>QXOCR_SDKInitialize gives the handle pair {engine, module} (null on any
 * failure); pass its two elements to every other call and end with
 * QXOCR_SDKExit(pair), which clears the pair. One pair serves one call at a time.
 *
 * <p>The file calls return 0 or the SDK front's code, 7 when the (first) image
 * file or the directory does not exist or the image list is empty, 9 when the
 * SDK front lacks the function, 10 when an argument is null (a message is
 * printed). QXOCR_RecognizeImgBlock returns 0 or the SDK front's code, 7, 8 (a
 * member of OCRLayoutBlockInfo or TOCRRECT is missing; the JVM's error is then
 * thrown), 9 or 10 (also for a pixel array shorter than the image).
 * QXOCR_RecognizeFile2Str returns the recognised text, or null.
 */
public class SDKInterface {
    static {
        System.loadLibrary("QxOcrSdk");
    }

    public native long[] QXOCR_SDKInitialize();

    public native void QXOCR_SDKExit(long[] handles);

    public native int QXOCR_RecognizeFile(String image, String output, int format, String dir,
            String tmpDir, long engine, long module);

    public native String QXOCR_RecognizeFile2Str(String image, long engine, long module);

    public native int QXOCR_RecognizeFileBatch(String[] images, String output, int format,
            String dir, String tmpDir, long engine, long module);

    public native int QXOCR_RecognizeImgBlock(byte[] pixels, int width, int height,
            OCRLayoutBlockInfo block, int type, String output, int format, String dir,
            long engine, long module);
}
