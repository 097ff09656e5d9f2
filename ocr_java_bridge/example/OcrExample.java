import com.quessa.ocrsdk.SDKInterface;
import java.io.File;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

/**
 * Recognises image files through the Java bridge.
 *
 * <pre>
 * java -Djava.library.path=DIR -cp QxOcrSdk.jar:QxOcrExample.jar OcrExample IMAGE...
 *     prints each image's text (UTF-8)
 * ... OcrExample --out PATH [--format CODE] IMAGE...
 *     writes one result file for all images (100 text, 200 JSON, 300 OFD)
 * </pre>
 *
 * DIR holds libQxOcrSdk.so and libTolvernOCRdetect.so. Exit code 0, 1 on a
 * failed request, 2 on a usage error.
 */
public class OcrExample {
    private static final int TEXT_FORMAT = 100;

    public static void main(String[] args) {
        PrintStream out = new PrintStream(System.out, true, StandardCharsets.UTF_8);
        String output = null;
        int format = TEXT_FORMAT;
        int first = 0;
        while (first < args.length && args[first].startsWith("--")) {
            if (args[first].equals("--out") && first + 1 < args.length) {
                output = args[first + 1];
            } else if (args[first].equals("--format") && first + 1 < args.length
                    && args[first + 1].matches("-?[0-9]{1,9}")) {
                format = Integer.parseInt(args[first + 1]);
            } else {
                usage();
                return;
            }
            first += 2;
        }
        if (first >= args.length) {
            usage();
            return;
        }
        String[] images = java.util.Arrays.copyOfRange(args, first, args.length);

        SDKInterface sdk = new SDKInterface();
        long[] handles = sdk.QXOCR_SDKInitialize();
        if (handles == null) {
            System.err.println("OcrExample: the OCR kit could not be initialised");
            System.exit(1);
        }
        int status = 0;
        File work = new File(System.getProperty("java.io.tmpdir"),
                "ocr-example-" + ProcessHandle.current().pid());
        try {
            if (output == null) {
                for (String image : images) {
                    String text = sdk.QXOCR_RecognizeFile2Str(image, handles[0], handles[1]);
                    if (text == null) {
                        System.err.println("OcrExample: no text from " + image);
                        status = 1;
                    } else {
                        out.println(text);
                    }
                }
            } else {
                String dir = work.getPath();
                work.mkdirs();
                int code = images.length == 1
                        ? sdk.QXOCR_RecognizeFile(images[0], output, format, dir, dir,
                                handles[0], handles[1])
                        : sdk.QXOCR_RecognizeFileBatch(images, output, format, dir, dir,
                                handles[0], handles[1]);
                if (code != 0) {
                    System.err.println("OcrExample: recognition failed with code " + code);
                    status = 1;
                } else {
                    out.println("wrote " + output);
                }
            }
        } finally {
            sdk.QXOCR_SDKExit(handles);
            // The SDK front leaves its page image in the work folder.
            File[] left = work.listFiles();
            if (left != null) {
                for (File f : left) f.delete();
            }
            work.delete();
        }
        System.exit(status);
    }

    private static void usage() {
        System.err.println(
                "usage: OcrExample [--out PATH [--format CODE]] IMAGE...");
        System.exit(2);
    }
}
