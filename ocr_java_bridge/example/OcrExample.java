import com.quessa.ocrsdk.SDKInterface;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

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
        Path work = null;
        try {
            if (output == null) {
                for (String image : images) {
                    String text = sdk.QXOCR_RecognizeFile2Str(image, handles[0], handles[1]);
                    if (text == null) {
                        System.err.println("OcrExample: no text from " + image);
                        status = 1;
                    } else {
                        out.print(lines(text));
                    }
                }
            } else {
                // A folder of our own, made afresh: a predictable name could be
                // one somebody made first, and the SDK front writes into it.
                try {
                    work = Files.createTempDirectory("ocr-example-");
                } catch (IOException e) {
                    System.err.println("OcrExample: no temporary folder: " + e.getMessage());
                    status = 1;
                }
                if (work != null) {
                    String dir = work.toString();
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
            }
        } finally {
            sdk.QXOCR_SDKExit(handles);
            if (work != null) removeTree(work);
        }
        System.exit(status);
    }

    /**
     * The SDK front ends each line with a carriage return alone, which a
     * terminal takes as "back to the start of this line": give each line its
     * own, ending the text with one line end.
     */
    static String lines(String text) {
        String joined = text.replace("\r\n", "\n").replace('\r', '\n');
        return joined.endsWith("\n") ? joined : joined + "\n";
    }

    /** Removes what the SDK front left in our folder (links are not followed). */
    private static void removeTree(Path root) {
        try (Stream<Path> walk = Files.walk(root)) {
            walk.sorted(Comparator.reverseOrder()).forEach(p -> {
                try {
                    Files.deleteIfExists(p);
                } catch (IOException e) {
                    System.err.println("OcrExample: could not remove " + p);
                }
            });
        } catch (IOException e) {
            System.err.println("OcrExample: could not remove " + root);
        }
    }

    private static void usage() {
        System.err.println(
                "usage: OcrExample [--out PATH [--format CODE]] IMAGE...");
        System.exit(2);
    }
}
