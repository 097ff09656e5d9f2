import com.quessa.ocrsdk.OCRLayoutBlockInfo;
import com.quessa.ocrsdk.SDKInterface;
import com.quessa.ocrsdk.TOCRRECT;
import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.ToIntFunction;

/**
 * The Java bridge in a real JVM, against the scriptable SDK front beside it.
 *
 * <p>Usage: BridgeTest MODE WORKDIR, MODE one of "full" (every export), "engine-only"
 * (the front exports only the engine's life), "broken" (an outdated
 * OCRLayoutBlockInfo shadows the real one), "alone" (no front beside the
 * bridge) and "real" (the real SDK front on the pages the runner rendered into
 * WORKDIR). The front's script and log are the files named by KV_FAKE_FRONT_SCRIPT
 * and KV_FAKE_FRONT_LOG. Before each call that must print the bridge's message
 * a line "expect-message" is printed; the runner checks the pairs. The last line
 * is "N passed, N failed".
 */
public class BridgeTest {
    private static final int TEXT = 100;
    private static final int JSON = 200;
    private static final int INPUT_MISSING = 7;
    private static final int EXPORT_MISSING = 9;
    private static final int ARGUMENT_FAILED = 10;
    private static final int LONG_LIST = 500;
    private static final Charset GBK = Charset.forName("GBK");

    private static int passed;
    private static int failed;
    private static final SDKInterface sdk = new SDKInterface();
    private static Path work;
    private static Path script;
    private static Path log;

    public static void main(String[] args) throws Exception {
        work = Path.of(args[1]);
        String scriptName = System.getenv("KV_FAKE_FRONT_SCRIPT");
        String logName = System.getenv("KV_FAKE_FRONT_LOG");
        script = scriptName == null ? null : Path.of(scriptName);
        log = logName == null ? null : Path.of(logName);
        Files.createDirectories(work);
        switch (args[0]) {
            case "full" -> full();
            case "engine-only" -> engineOnly();
            case "broken" -> broken();
            case "alone" -> check(sdk.QXOCR_SDKInitialize() == null, "no front: no pair");
            case "real" -> real();
            default -> throw new IllegalArgumentException(args[0]);
        }
        System.out.println(passed + " passed, " + failed + " failed");
    }

    // ---- helpers

    private static void check(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAIL: " + what);
        }
    }

    private static void equal(Object expected, Object actual, String what) {
        check(expected == null ? actual == null : expected.equals(actual),
                what + ": expected <" + expected + "> got <" + actual + ">");
    }

    private static void expectMessage() {
        System.out.println("expect-message");
    }

    // Each case (the call's arguments, then the code it must answer) is
    // answered before the front, scripted to answer `frontAnswer`, is called.
    private static void expectRefusedBeforeFront(String what, String frontAnswer,
            Object[][] cases, ToIntFunction<Object[]> call) throws IOException {
        for (int i = 0; i < cases.length; i++) {
            Object[] c = cases[i];
            int expected = (int) c[c.length - 1];
            script(frontAnswer);
            if (expected == ARGUMENT_FAILED) expectMessage();
            equal(expected, call.applyAsInt(c), what + " case " + i);
            equal(List.of(), calls(), what + ": front not called in case " + i);
        }
    }

    private static void script(String... lines) throws IOException {
        Files.write(script, Arrays.asList(lines));
        Files.deleteIfExists(log);
    }

    // The front's log since the last script(); paths are raw bytes.
    private static List<String> calls() throws IOException {
        return Files.exists(log) ? Files.readAllLines(log, StandardCharsets.ISO_8859_1)
                : new ArrayList<>();
    }

    private static String raw(String text, Charset charset) {
        return new String(text.getBytes(charset), StandardCharsets.ISO_8859_1);
    }

    private static String engineText(long engine) {
        return "engine=0x" + Long.toHexString(engine) + " live=1";
    }

    private static String file(String name) throws IOException {
        Path p = work.resolve(name);
        Files.createDirectories(p.getParent());
        Files.write(p, new byte[] {1});
        return p.toString();
    }

    private static long[] initialise() throws IOException {
        script();
        long[] pair = sdk.QXOCR_SDKInitialize();
        if (pair == null) throw new IllegalStateException("initialise failed");
        return pair;
    }

    // ---- modes

    private static void full() throws IOException {
        long[] pair = initialise();
        lifeOfThePair(pair);
        recognizeFile(pair[0], pair[1]);
        batch(pair[0], pair[1]);
        toText(pair[0], pair[1]);
        imageBlock(pair[0], pair[1]);
        ansiPaths(pair[0], pair[1]);
        exitTwice(pair);
        initialiseFailure();
    }

    private static void lifeOfThePair(long[] pair) throws IOException {
        equal(2, pair.length, "pair length");
        // Engines live above 4 GiB: a pair that kept 32 bits could not name them.
        check((pair[0] >>> 32) != 0, "engine handle keeps its high bits: " + Long.toHexString(pair[0]));
        check(pair[1] != 0, "module handle");
        script();
        long[] second = sdk.QXOCR_SDKInitialize();  // independent of the first
        check(second != null && second[0] != pair[0], "second pair");
        long secondEngine = second[0];
        sdk.QXOCR_SDKExit(second);
        equal(List.of("init " + engineText(secondEngine), "exit " + engineText(secondEngine)), calls(),
                "second pair made and ended");
    }

    private static void recognizeFile(long engine, long module) throws IOException {
        String image = file("in/page.png");
        String dir = work.toString();
        String tmp = work.resolve("tmp/a/b").toString();
        String output = work.resolve("out/x/y/result.txt").toString();
        script("code -3");
        equal(-3, sdk.QXOCR_RecognizeFile(image, output, JSON, dir, tmp, engine, module),
                "file: the front's result");
        equal(List.of("file image=" + image + " output=" + output + " format=200 "
                + engineText(engine) + " dir=" + dir + " tmp=" + tmp + " tmp_exists=1 wrote=1"),
                calls(), "file: arguments, folders made");
        check(Files.exists(Path.of(output)), "file: output written in the new folders");

        String missing = work.resolve("in/none.png").toString();
        String noDir = work.resolve("no-dir").toString();
        Object[][] cases = {
            // image, output, dir, tmp, code
            {missing, output, dir, tmp, INPUT_MISSING},
            {image, output, noDir, tmp, INPUT_MISSING},
            {null, output, dir, tmp, ARGUMENT_FAILED},
            {image, null, dir, tmp, ARGUMENT_FAILED},
            {image, output, null, tmp, ARGUMENT_FAILED},
            {image, output, dir, null, ARGUMENT_FAILED},
        };
        expectRefusedBeforeFront("file", "code -3", cases,
                c -> sdk.QXOCR_RecognizeFile((String) c[0], (String) c[1], TEXT, (String) c[2],
                        (String) c[3], engine, module));
        check(!Files.exists(Path.of(noDir)), "file: a missing dir is not created");
    }

    private static void batch(long engine, long module) throws IOException {
        String dir = work.toString();
        String tmp = work.resolve("batch-tmp/deep").toString();
        String output = work.resolve("batch-out/one/two/result.json").toString();
        String[] images = new String[LONG_LIST];
        images[0] = file("batch/p0.png");
        // Only the first page is checked here; the rest need not exist.
        for (int i = 1; i < LONG_LIST; i++) images[i] = work.resolve("batch/p" + i + ".png").toString();
        script("code -2");
        equal(-2, sdk.QXOCR_RecognizeFileBatch(images, output, JSON, dir, tmp, engine, module),
                "batch: the front's result");
        List<String> log = calls();
        equal("batch count=500 output=" + output + " format=200 " + engineText(engine) + " dir="
                + dir + " tmp=" + tmp + " progress=null wrote=1",
                log.isEmpty() ? null : log.get(0), "batch: arguments, folders made");
        List<String> expected = new ArrayList<>();
        for (String image : images) expected.add("image " + image);
        equal(expected, log.subList(Math.min(1, log.size()), log.size()), "batch: list in order");
        check(Files.isDirectory(Path.of(tmp)), "batch: temporary folder made");

        String[] withNull = {images[0], null, images[2]};
        String[] missingFirst = {images[1], images[0]};
        Object[][] cases = {
            // images, output, dir, tmp, code
            {null, output, dir, tmp, ARGUMENT_FAILED},
            {withNull, output, dir, tmp, ARGUMENT_FAILED},
            {images, null, dir, tmp, ARGUMENT_FAILED},
            {images, output, null, tmp, ARGUMENT_FAILED},
            {images, output, dir, null, ARGUMENT_FAILED},
            {new String[0], output, dir, tmp, INPUT_MISSING},
            {missingFirst, output, dir, tmp, INPUT_MISSING},
            {images, output, work.resolve("no-dir").toString(), tmp, INPUT_MISSING},
        };
        expectRefusedBeforeFront("batch", "code -2", cases,
                c -> sdk.QXOCR_RecognizeFileBatch((String[]) c[0], (String) c[1], TEXT,
                        (String) c[2], (String) c[3], engine, module));
        // A missing second page still reaches the front.
        script("code 0");
        equal(0, sdk.QXOCR_RecognizeFileBatch(new String[] {images[0], images[1]}, output, TEXT,
                dir, tmp, engine, module), "batch: missing second page");
        check(calls().get(0).startsWith("batch count=2 "), "batch: second page passed on");
    }

    private static void toText(long engine, long module) throws IOException {
        String image = file("text/page.png");
        // "中文 ABC" and "简体" in GB: double-byte Chinese, single-byte ASCII.
        script("text D6D0CEC420414243BCF2CCE5");
        equal("\u4e2d\u6587 ABC\u7b80\u4f53", sdk.QXOCR_RecognizeFile2Str(image, engine, module),
                "text: GB to a Java String");
        equal(List.of("file2str image=" + image + " " + engineText(engine) + " preset=1",
                "free text=set"), calls(), "text: handed back to the front");

        script("text 41FF42");  // 0xFF is no GB lead byte
        equal("A\ufffdB", sdk.QXOCR_RecognizeFile2Str(image, engine, module), "text: bad byte");

        script("code -1100");
        equal(null, sdk.QXOCR_RecognizeFile2Str(image, engine, module), "text: none");
        equal(1, calls().size(), "text: nothing to free");

        script("text 41");
        equal(null, sdk.QXOCR_RecognizeFile2Str(work.resolve("none.png").toString(), engine,
                module), "text: missing image");
        equal(List.of(), calls(), "text: front not called for a missing image");
        expectMessage();
        equal(null, sdk.QXOCR_RecognizeFile2Str(null, engine, module), "text: null image");
        equal(List.of(), calls(), "text: front not called for a null image");
    }

    private static OCRLayoutBlockInfo block(TOCRRECT rect) {
        OCRLayoutBlockInfo b = new OCRLayoutBlockInfo();
        b.nImageBackground = 1;
        b.nLayoutType = 2;
        b.nTextType = 3;
        b.iRect = rect;
        return b;
    }

    private static void imageBlock(long engine, long module) throws IOException {
        String dir = work.toString();
        String output = work.resolve("block-out/a/b.txt").toString();
        final int width = 10;
        final int height = 5;
        byte[] grey = new byte[width * height];
        grey[0] = 0x11;
        OCRLayoutBlockInfo info = block(new TOCRRECT(1, 1, 8, 3));
        script();
        equal(0, sdk.QXOCR_RecognizeImgBlock(grey, width, height, info, 1, output, TEXT, dir,
                engine, module), "block: success");
        equal(List.of("block size=10x5 rect=1,1,8,3 layout=2 text=3 background=1 type=1 first=17"
                + " output=" + output + " format=100 " + engineText(engine) + " dir=" + dir
                + " wrote=1"), calls(), "block: the record in order, folders made");
        equal((byte) ~0x11, grey[0], "block: the front's changes reach the array");

        // The front's failures reach Java as it gave them.
        for (int code : new int[] {-3, -1005, -2, -1}) {
            script("code " + code);
            equal(code, sdk.QXOCR_RecognizeImgBlock(grey, width, height, info, 1, output, TEXT,
                    dir, engine, module), "block: the front's code " + code);
            equal(1, calls().size(), "block: called for code " + code);
        }

        // Exactly as long as each kind needs, then one byte short.
        int[][] kinds = {{0, 10}, {1, 50}, {2, 150}, {7, 10}};
        for (int[] k : kinds) {
            script();
            equal(0, sdk.QXOCR_RecognizeImgBlock(new byte[k[1]], width, height, info, k[0], output,
                    TEXT, dir, engine, module), "block: kind " + k[0] + " full buffer");
            equal(1, calls().size(), "block: kind " + k[0] + " called");
            script();
            expectMessage();
            equal(ARGUMENT_FAILED, sdk.QXOCR_RecognizeImgBlock(new byte[k[1] - 1], width, height,
                    info, k[0], output, TEXT, dir, engine, module), "block: kind " + k[0] + " short");
            equal(List.of(), calls(), "block: kind " + k[0] + " short buffer not passed on");
        }

        OCRLayoutBlockInfo noRect = block(null);
        Object[][] cases = {
            // pixels, width, block, output, dir, code
            {null, width, info, output, dir, ARGUMENT_FAILED},
            {grey, -width, info, output, dir, ARGUMENT_FAILED},
            {grey, width, null, output, dir, ARGUMENT_FAILED},
            {grey, width, noRect, output, dir, ARGUMENT_FAILED},
            {grey, width, info, null, dir, ARGUMENT_FAILED},
            {grey, width, info, output, null, ARGUMENT_FAILED},
            {grey, width, info, output, work.resolve("no-dir").toString(), INPUT_MISSING},
        };
        for (int i = 0; i < cases.length; i++) {
            Object[] c = cases[i];
            script();
            if ((int) c[5] == ARGUMENT_FAILED) expectMessage();
            equal(c[5], sdk.QXOCR_RecognizeImgBlock((byte[]) c[0], (int) c[1], height,
                    (OCRLayoutBlockInfo) c[2], 1, (String) c[3], TEXT, (String) c[4], engine,
                    module), "block case " + i);
            equal(List.of(), calls(), "block: front not called in case " + i);
        }
    }

    // The runner sets the ANSI code page to GBK: paths reach the front in it.
    private static void ansiPaths(long engine, long module) throws IOException {
        String image = file("in/page.png");
        String dir = work.toString();
        // "报告" is in GBK; the Thai letter is not and becomes '?'.
        String output = work.resolve("\u62a5\u544a/\u0e01.txt").toString();
        script();
        equal(0, sdk.QXOCR_RecognizeFile(image, output, TEXT, dir, dir, engine, module),
                "ansi: call");
        String line = calls().get(0);
        String expected = " output=" + raw(dir + "/\u62a5\u544a/", GBK) + "?.txt ";
        check(line.contains(expected), "ansi: output path in GBK: " + line);
        check(line.endsWith("wrote=1"), "ansi: the GBK folder was made");
    }

    private static void exitTwice(long[] pair) throws IOException {
        long engine = pair[0];
        script();
        sdk.QXOCR_SDKExit(pair);
        equal(List.of("exit " + engineText(engine)), calls(), "exit: engine ended");
        equal("[0, 0]", Arrays.toString(pair), "exit: pair cleared");
        script();
        sdk.QXOCR_SDKExit(pair);
        sdk.QXOCR_SDKExit(null);
        sdk.QXOCR_SDKExit(new long[] {engine});
        sdk.QXOCR_SDKExit(new long[0]);
        equal(List.of(), calls(), "exit: second exit, null and short arrays do nothing");
    }

    private static void initialiseFailure() throws IOException {
        script("init -1004");
        equal(null, sdk.QXOCR_SDKInitialize(), "init: engine failure gives null");
        equal(List.of("init code=-1004"), calls(), "init: the front was asked");
    }

    private static void engineOnly() throws IOException {
        long[] pair = initialise();
        long engine = pair[0];
        String image = file("in/page.png");
        String dir = work.toString();
        String output = work.resolve("out/r.txt").toString();
        byte[] grey = new byte[50];
        equal(EXPORT_MISSING, sdk.QXOCR_RecognizeFile(image, output, TEXT, dir, dir, pair[0],
                pair[1]), "missing export: file");
        equal(EXPORT_MISSING, sdk.QXOCR_RecognizeFileBatch(new String[] {image}, output, TEXT,
                dir, dir, pair[0], pair[1]), "missing export: batch");
        equal(null, sdk.QXOCR_RecognizeFile2Str(image, pair[0], pair[1]), "missing export: text");
        equal(EXPORT_MISSING, sdk.QXOCR_RecognizeImgBlock(grey, 10, 5,
                block(new TOCRRECT(0, 0, 9, 4)), 1, output, TEXT, dir, pair[0], pair[1]),
                "missing export: block");
        script();
        sdk.QXOCR_SDKExit(pair);
        equal(List.of("exit " + engineText(engine)), calls(),
                "missing export: exit still reaches the front");
    }

    // Whitespace aside, the text the renderer drew on each page.
    private static final String CHINESE_PAGE = "\u4e2d\u6587\u5b57\u7b26\u8bc6\u522b";
    private static final String ENGLISH_PAGE = "The quick brown fox jumps over the lazy dog";

    private static String squeeze(String text) {
        return text == null ? null : text.replaceAll("\\s+", "");
    }

    private static void real() throws IOException {
        long[] pair = sdk.QXOCR_SDKInitialize();
        check(pair != null && (pair[0] >>> 32) != 0, "real: pair with a 64-bit engine");
        if (pair == null) return;
        String chinese = work.resolve("chinese.png").toString();
        String english = work.resolve("english.png").toString();
        equal(squeeze(CHINESE_PAGE), squeeze(sdk.QXOCR_RecognizeFile2Str(chinese, pair[0],
                pair[1])), "real: Chinese page");
        equal(squeeze(ENGLISH_PAGE), squeeze(sdk.QXOCR_RecognizeFile2Str(english, pair[0],
                pair[1])), "real: English page");

        String dir = work.toString();
        Path output = work.resolve("out/nested/english.txt");
        equal(0, sdk.QXOCR_RecognizeFile(english, output.toString(), TEXT, dir,
                work.resolve("tmp/a").toString(), pair[0], pair[1]), "real: file request");
        check(Files.exists(output) && (squeeze(new String(Files.readAllBytes(output), GBK))
                .contains(squeeze(ENGLISH_PAGE))), "real: text file in the new folders");
        sdk.QXOCR_SDKExit(pair);
        sdk.QXOCR_SDKExit(pair);
        equal("[0, 0]", Arrays.toString(pair), "real: exit clears the pair");
    }

    private static void broken() throws IOException {
        long[] pair = initialise();
        String dir = work.toString();
        byte[] grey = new byte[50];
        grey[0] = 0x22;
        OCRLayoutBlockInfo info = new OCRLayoutBlockInfo();
        info.iRect = new TOCRRECT(0, 0, 9, 4);
        script();
        try {
            sdk.QXOCR_RecognizeImgBlock(grey, 10, 5, info, 1, work.resolve("o.txt").toString(),
                    TEXT, dir, pair[0], pair[1]);
            check(false, "broken class: the JVM's error reaches the caller");
        } catch (NoSuchFieldError e) {
            check(String.valueOf(e.getMessage()).contains("nTextType"),
                    "broken class: names the field: " + e.getMessage());
        }
        equal(List.of(), calls(), "broken class: front not called");
        equal((byte) 0x22, grey[0], "broken class: pixels untouched");
        sdk.QXOCR_SDKExit(pair);
    }
}
