package pluvenor.loader;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The loader's choices on a machine of the test's making: which folder, which
 * bytes, what it does with a wrong file, several JVMs at once, and what its
 * error says. The Windows JVM under Wine runs the real loads.
 */
class PluvenorLoaderTest {
    private Path work;
    private TestMachine machine;
    private TestMachine.RecordingLoad load;
    private Path app;

    @BeforeEach
    void freshMachine() throws Exception {
        Path root = Paths.get(System.getProperty("pluvenor.loader.test.work"));
        work = Files.createDirectories(root.resolve("t" + System.nanoTime()));
        machine = new TestMachine(work);
        load = machine.new RecordingLoad();
        app = work.resolve("app");
    }

    private Path own(String base) {
        return Paths.get(base).resolve(CandidateFolders.ownFolderName("tester"));
    }

    private Path tmpdirOwn() {
        return own(machine.properties.get("java.io.tmpdir"));
    }

    private Path programDataOwn() {
        return own(machine.environment.get("ProgramData"));
    }

    private String copyName() {
        return "pluvenor-x64-" + machine.recordedSha256 + ".dll";
    }

    /** One setup each, and the folder whose copy the loader must load. */
    enum Choice {
        APPLICATION_FOLDER("app"),
        NO_APPLICATION_FOLDER("tmpdir"),
        APPLICATION_FOLDER_OUTSIDE_THE_CODE_PAGE("tmpdir"),
        APPLICATION_FOLDER_UNDER_A_FILE("tmpdir"),
        APPLICATION_FOLDER_WRITABLE_BY_OTHERS("tmpdir"),
        APPLICATION_FOLDER_WHERE_THE_JVM_REFUSES_THE_LOAD("tmpdir"),
        TMPDIR_OUTSIDE_THE_CODE_PAGE("ProgramData"),
        TMPDIR_UNSET("ProgramData"),
        TMPDIR_OWN_FOLDER_OF_ANOTHER_USER("ProgramData"),
        TMPDIR_OWN_FOLDER_WRITABLE_BY_ITS_GROUP("ProgramData"),
        ONLY_SYSTEMROOT_TEMP_LEFT("SystemRoot");

        final String expected;

        Choice(String expected) {
            this.expected = expected;
        }
    }

    @ParameterizedTest
    @EnumSource(Choice.class)
    void choosesTheFirstUsableFolder(Choice choice) throws Exception {
        PluvenorLoader loader = machine.loader();
        if (choice.name().startsWith("APPLICATION_FOLDER")) {
            loader.preferFolder(app);
        }
        switch (choice) {
            case APPLICATION_FOLDER_OUTSIDE_THE_CODE_PAGE:
                app = work.resolve("app" + TestMachine.OUTSIDE_THE_CODE_PAGE);
                loader.preferFolder(app);
                break;
            case APPLICATION_FOLDER_UNDER_A_FILE:
                Files.write(work.resolve("a-file"), new byte[1]);
                app = work.resolve("a-file").resolve("app");
                loader.preferFolder(app);
                break;
            case APPLICATION_FOLDER_WRITABLE_BY_OTHERS:
                Files.createDirectories(app);
                Files.setPosixFilePermissions(app, PosixFilePermissions.fromString("rwxrwxrwx"));
                break;
            case APPLICATION_FOLDER_WHERE_THE_JVM_REFUSES_THE_LOAD:
                load.refuse.add(app.toString());
                break;
            case TMPDIR_OUTSIDE_THE_CODE_PAGE:
                machine.properties.put("java.io.tmpdir",
                        Files.createDirectories(work.resolve("Temp" + TestMachine.OUTSIDE_THE_CODE_PAGE)).toString());
                break;
            case TMPDIR_UNSET:
                machine.properties.put("java.io.tmpdir", "");
                break;
            case TMPDIR_OWN_FOLDER_OF_ANOTHER_USER:
                Files.createDirectories(tmpdirOwn());
                Files.setPosixFilePermissions(tmpdirOwn(), PosixFilePermissions.fromString("rwx------"));
                try {
                    Files.setOwner(tmpdirOwn(), anotherUser());
                } catch (IOException notRoot) {
                    assumeTrue(false, "cannot give a folder to another user here: " + notRoot);
                }
                break;
            case TMPDIR_OWN_FOLDER_WRITABLE_BY_ITS_GROUP:
                Files.createDirectories(tmpdirOwn());
                Files.setPosixFilePermissions(tmpdirOwn(), PosixFilePermissions.fromString("rwxrwx---"));
                break;
            case ONLY_SYSTEMROOT_TEMP_LEFT:
                machine.properties.put("java.io.tmpdir", "");
                machine.environment.remove("ProgramData");
                break;
            default:
                break;
        }
        Path loaded = loader.loadFor(PluvenorLoaderTest.class, load);
        Path folder;
        switch (choice.expected) {
            case "app":
                folder = app;
                break;
            case "tmpdir":
                folder = tmpdirOwn();
                break;
            case "ProgramData":
                folder = programDataOwn();
                break;
            default:
                folder = own(Paths.get(machine.environment.get("SystemRoot"), "Temp").toString());
        }
        assertEquals(folder.resolve(copyName()), loaded);
        assertEquals(loaded.toString(), load.paths.get(load.paths.size() - 1));
        if (!folder.equals(app)) {
            assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(folder)));
        }
        boolean applicationFolderRefused = choice.name().startsWith("APPLICATION_FOLDER") && !folder.equals(app);
        if (applicationFolderRefused) {
            assertReported(machine.warnings, app.toString(), loaded);
        } else {
            assertEquals(Collections.emptyList(), machine.warnings, "nothing the application named was refused");
        }
        if (choice.name().startsWith("TMPDIR") || choice == Choice.ONLY_SYSTEMROOT_TEMP_LEFT) {
            assertTrue(machine.debugs.get(0).startsWith("pluvenor.loader refused ")
                    && machine.debugs.get(0).contains("java.io.tmpdir"), machine.debugs.toString());
        }
        if (choice == Choice.APPLICATION_FOLDER_WHERE_THE_JVM_REFUSES_THE_LOAD) {
            assertTrue(!Files.exists(app), "the folder the loader made for the refused copy is left: " + app);
        }
        if (choice == Choice.APPLICATION_FOLDER_WRITABLE_BY_OTHERS) {
            try (java.util.stream.Stream<Path> written = Files.list(app)) {
                assertEquals(0, written.count(), "nothing is written into a folder others may write");
            }
        }
    }

    /**
     * The folder check runs beside the file's comparison: the copy is loaded
     * only once it has answered, however late, and a caller's interrupt,
     * pending or arriving meanwhile, neither stops the load nor is lost.
     */
    @ParameterizedTest
    @EnumSource(Interrupt.class)
    void loadsOnlyOnceTheFolderCheckAnswersWhateverInterruptsTheCaller(Interrupt interrupt) throws Exception {
        Path copy = Files.createDirectories(app).resolve(copyName());
        Files.write(copy, machine.dll);
        Files.setPosixFilePermissions(app, PosixFilePermissions.fromString("rwxrwxrwx"));
        machine.folderCheckMillis = 300;
        Thread caller = Thread.currentThread();
        Thread interrupter = new Thread(() -> {
            try {
                Thread.sleep(100);
            } catch (InterruptedException stop) {
                return;
            }
            caller.interrupt();
        });
        if (interrupt == Interrupt.PENDING) {
            caller.interrupt();
        } else if (interrupt == Interrupt.WHILE_THE_CHECK_RUNS) {
            interrupter.start();
        } else if (interrupt == Interrupt.WHILE_A_FILE_IS_READ) {
            machine.interruptAfterOpen = true;
        }
        Path loaded;
        boolean interrupted;
        try {
            loaded = machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load);
            interrupter.join();
        } finally {
            interrupted = Thread.interrupted();
        }
        assertEquals(tmpdirOwn().resolve(copyName()), loaded);
        assertTrue(!load.paths.contains(copy.toString()), "loaded from a folder others may write: " + load.paths);
        assertEquals(interrupt != Interrupt.NONE, interrupted, "the caller's interrupt is kept");
    }

    @Test
    void loadsAGivenFileInPlaceWithTheCallersInterruptPending() throws Exception {
        Path given = Files.createDirectories(app).resolve("pluvenor.dll");
        Files.write(given, machine.dll);
        Thread.currentThread().interrupt();
        Path loaded;
        try {
            loaded = machine.loader().fromFile(given).loadFor(PluvenorLoaderTest.class, load);
        } finally {
            assertTrue(Thread.interrupted(), "the caller's interrupt is kept");
        }
        assertEquals(given, loaded);
        assertEquals(Collections.emptyList(), machine.warnings);
    }

    enum Interrupt {
        NONE,
        PENDING,
        WHILE_THE_CHECK_RUNS,
        WHILE_A_FILE_IS_READ
    }

    /** One report of REFUSED that says where the DLL was loaded instead. */
    private static void assertReported(List<String> reports, String refused, Path loaded) {
        assertEquals(1, reports.size(), "one report: " + reports);
        String report = reports.get(0);
        assertTrue(report.startsWith("pluvenor.loader refused " + refused)
                && report.endsWith("; loaded " + loaded + " instead"), report);
    }

    /** Each os.arch a JVM reports, and the jar's DLL folder it takes (null: none). */
    enum ArchRow {
        AMD64("amd64", "x64"),
        X86("x86", "x86"),
        AARCH64("aarch64", "arm64"),
        ARM("arm", null),
        IA64("ia64", null),
        PPC64LE("ppc64le", null),
        UPPER_CASE_AMD64("AMD64", null),
        EMPTY("", null);

        final String osArch;
        final String folder;

        ArchRow(String osArch, String folder) {
            this.osArch = osArch;
            this.folder = folder;
        }
    }

    @ParameterizedTest
    @EnumSource(ArchRow.class)
    void takesTheDllBuiltForTheJvmsArchitecture(ArchRow row) {
        assertEquals(row.folder, BundledDll.folderFor(row.osArch), "os.arch '" + row.osArch + "'");
    }

    @Test
    void failsNamingEveryFolderAndWhyItWasRefused() throws Exception {
        Path outside = work.resolve("app" + TestMachine.OUTSIDE_THE_CODE_PAGE);
        Path given = Files.createDirectories(work.resolve("unpacked")).resolve("pluvenor.dll");
        Files.write(given, oneByteApart(machine.dll));
        Path named = work.resolve("a-file");
        Files.write(named, new byte[1]);
        machine.properties.put("pluvenor.loader.folder", named.toString());
        Files.createDirectories(tmpdirOwn());
        Files.setPosixFilePermissions(tmpdirOwn(), PosixFilePermissions.fromString("rwxrwxrwx"));
        machine.environment.remove("ProgramData");
        Path systemRoot = work.resolve("no-such-Windows");
        machine.environment.put("SystemRoot", systemRoot.toString());
        UnsatisfiedLinkError refused = assertThrows(UnsatisfiedLinkError.class,
                () -> machine.loader().fromFile(given).preferFolder(outside).loadFor(PluvenorLoaderTest.class, load));
        String message = refused.getMessage();
        List<String> expected = Arrays.asList(
                given + " (the file given to fromFile): not this build's DLL: its byte " + machine.dll.length / 2
                        + " differs from this build's DLL",
                named + " (-Dpluvenor.loader.folder): not a folder",
                outside + " (the application's folder): cannot be encoded in windows-1252",
                tmpdirOwn() + " (java.io.tmpdir): another user can write into it: its group or others may write",
                "%ProgramData%: not set",
                own(systemRoot.resolve("Temp").toString()) + " (%SystemRoot%\\Temp): not writable: cannot be made");
        for (String line : expected) {
            assertTrue(message.contains("\n  " + line), "no \"" + line + "\" in:\n" + message);
        }
        assertTrue(message.contains(machine.recordedSha256), message);
        assertEquals(Collections.emptyList(), load.paths);
        assertEquals(Collections.emptyList(), machine.warnings, "nothing was loaded instead: the error says it all");
    }

    @Test
    void failsNamingTheJvmsOwnLoadError() throws Exception {
        load.refuse.add(work.toString());
        load.refusal = "Can't load AMD 64-bit .dll on a IA 32-bit platform";
        UnsatisfiedLinkError refused = assertThrows(UnsatisfiedLinkError.class,
                () -> machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load));
        assertTrue(refused.getMessage().contains(
                app + " (the application's folder): the JVM's load failed: Can't load AMD 64-bit .dll on a IA 32-bit"),
                refused.getMessage());
    }

    /**
     * A DLL the application gives as a file, how strongly the runtime can
     * hold it, and whether the loader then loads it in place. Without share
     * modes a file others could change is not loaded in place.
     */
    enum GivenFile {
        OURS_IN_THE_CODE_PAGE(true, true, "rwxr-xr-x", "rw-r--r--", HeldFile.Hold.SHARE_MODES, true),
        OURS_OUTSIDE_THE_CODE_PAGE(true, false, "rwxr-xr-x", "rw-r--r--", HeldFile.Hold.SHARE_MODES, false),
        ANOTHER_BUILDS_IN_THE_CODE_PAGE(false, true, "rwxr-xr-x", "rw-r--r--", HeldFile.Hold.SHARE_MODES, false),
        HELD_IN_A_FOLDER_OTHERS_MAY_WRITE(true, true, "rwxrwxrwx", "rw-r--r--", HeldFile.Hold.SHARE_MODES, true),
        LOCKED_IN_A_FOLDER_ONLY_THIS_USER_MAY_WRITE(true, true, "rwxr-xr-x", "rw-r--r--",
                HeldFile.Hold.NO_DELETE_SHARING_AND_LOCK, true),
        LOCKED_IN_A_FOLDER_OTHERS_MAY_WRITE(true, true, "rwxrwxrwx", "rw-r--r--",
                HeldFile.Hold.NO_DELETE_SHARING_AND_LOCK, false),
        LOCKED_IN_A_FOLDER_ITS_GROUP_MAY_WRITE(true, true, "rwxrwxr-x", "rw-r--r--",
                HeldFile.Hold.NO_DELETE_SHARING_AND_LOCK, false),
        LOCKED_AND_OTHERS_MAY_WRITE_TO_IT(true, true, "rwxr-xr-x", "rw-rw-rw-",
                HeldFile.Hold.NO_DELETE_SHARING_AND_LOCK, false),
        PLAIN_IN_A_FOLDER_ONLY_THIS_USER_MAY_WRITE(true, true, "rwxr-xr-x", "rw-r--r--", HeldFile.Hold.PLAIN, true),
        PLAIN_IN_A_FOLDER_OTHERS_MAY_WRITE(true, true, "rwxrwxrwx", "rw-r--r--", HeldFile.Hold.PLAIN, false);

        final boolean ours;
        final boolean encodable;
        final String folderMode;
        final String fileMode;
        final HeldFile.Hold hold;
        final boolean loadedInPlace;

        GivenFile(boolean ours, boolean encodable, String folderMode, String fileMode, HeldFile.Hold hold,
                boolean loadedInPlace) {
            this.ours = ours;
            this.encodable = encodable;
            this.folderMode = folderMode;
            this.fileMode = fileMode;
            this.hold = hold;
            this.loadedInPlace = loadedInPlace;
        }
    }

    @ParameterizedTest
    @EnumSource(GivenFile.class)
    void loadsAGivenFileInPlaceOnlyWhenItIsOursTheCodePageHasItsPathAndItIsHeldOrNobodyElseMayWrite(GivenFile given)
            throws Exception {
        Path folder = Files.createDirectories(work.resolve(given.encodable ? "unpacked" : "unpacked\u0141"));
        Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString(given.folderMode));
        Path file = folder.resolve("pluvenor.dll");
        byte[] bytes = given.ours ? machine.dll : oneByteApart(machine.dll);
        Files.write(file, bytes);
        Files.setPosixFilePermissions(file, PosixFilePermissions.fromString(given.fileMode));
        machine.hold = given.hold;
        Path loaded = machine.loader().fromFile(file).loadFor(PluvenorLoaderTest.class, load);
        assertEquals(given.loadedInPlace ? file : tmpdirOwn().resolve(copyName()), loaded);
        assertArrayEquals(bytes, Files.readAllBytes(file), "the given file is the application's: left as it was");
        if (given.loadedInPlace) {
            assertEquals(Collections.emptyList(), machine.warnings);
        } else {
            assertReported(machine.warnings, file + " (the file given to fromFile)", loaded);
        }
    }

    @Test
    void makesRelativePathsAbsoluteWhenTheyAreGiven() throws Exception {
        Path here = Paths.get("").toAbsolutePath();
        Path file = Files.createDirectories(work.resolve("unpacked")).resolve("pluvenor.dll");
        Files.write(file, machine.dll);
        Path loaded = machine.loader().fromFile(here.relativize(file)).loadFor(PluvenorLoaderTest.class, load);
        assertEquals(file, loaded);
        assertEquals(Collections.singletonList(file.toString()), load.paths);
        PluvenorLoader inRelativeFolder = machine.loader().preferFolder(here.relativize(app));
        assertEquals(app.resolve(copyName()), inRelativeFolder.loadFor(PluvenorLoaderTest.class, load));
        machine.properties.put("pluvenor.loader.folder", here.relativize(work.resolve("named")).toString());
        assertEquals(work.resolve("named").resolve(copyName()),
                machine.loader().loadFor(PluvenorLoaderTest.class, load));
        assertEquals(Collections.emptyList(), machine.warnings);
    }

    @Test
    void triesTheFolderPropertyFirstAndReportsItsRefusal() throws Exception {
        Path named = work.resolve("named");
        machine.properties.put("pluvenor.loader.folder", named.toString());
        assertEquals(named.resolve(copyName()),
                machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load));
        named = Files.createDirectories(work.resolve("open"));
        Files.setPosixFilePermissions(named, PosixFilePermissions.fromString("rwxrwxrwx"));
        machine.properties.put("pluvenor.loader.folder", named.toString());
        TestMachine.RecordingLoad later = machine.new RecordingLoad();
        Path loaded = machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, later);
        assertEquals(app.resolve(copyName()), loaded);
        assertReported(machine.warnings, named + " (-Dpluvenor.loader.folder): another user can write into it", loaded);
    }

    /**
     * Folder trust is kept for the JVM's life: only a safe answer may be. The
     * later loads check on the calling thread.
     */
    @Test
    void refusesAFolderOthersMayWriteInEveryLoadOfTheJvm() throws Exception {
        Path open = Files.createDirectories(work.resolve("open"));
        Files.setPosixFilePermissions(open, PosixFilePermissions.fromString("rwxrwxrwx"));
        for (int round = 0; round < 3; round++) {
            machine.foldersCheckedBefore = round > 0;
            TestMachine.RecordingLoad fresh = machine.new RecordingLoad();
            assertEquals(tmpdirOwn().resolve(copyName()),
                    machine.loader().preferFolder(open).loadFor(PluvenorLoaderTest.class, fresh), "load " + round);
        }
        assertEquals(3, machine.warnings.size(), machine.warnings.toString());
    }

    @Test
    void printsEveryStepUnderTheDebugSwitchAndNoneWithout() throws Exception {
        machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load);
        assertEquals(Collections.emptyList(), machine.steps);
        machine.properties.put("pluvenor.loader.debug", "true");
        Path loaded = machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, machine.new RecordingLoad());
        String steps = String.join("\n", machine.steps);
        for (String step : new String[] {"candidate for the copy: " + app + " (the application's folder)",
            "check of " + app + ": nobody else can write into it", "loaded " + loaded}) {
            assertTrue(steps.contains(step), "no \"" + step + "\" in:\n" + steps);
        }
    }

    @Test
    void namesANullArgument() {
        PluvenorLoader loader = machine.loader();
        assertEquals("nativeClass is null",
                assertThrows(NullPointerException.class, () -> loader.loadFor(null, load)).getMessage());
        assertEquals("systemLoad is null",
                assertThrows(NullPointerException.class, () -> loader.loadFor(getClass(), null)).getMessage());
        assertEquals("dll is null", assertThrows(NullPointerException.class, () -> loader.fromFile(null)).getMessage());
        assertEquals("folder is null",
                assertThrows(NullPointerException.class, () -> loader.preferFolder(null)).getMessage());
    }

    /** The real code-page rule, fed the JVM's properties. */
    @ParameterizedTest
    @org.junit.jupiter.params.provider.CsvSource(value = {
        "windows-1252 | UTF-8        | C:\\Caf\u00e9 | windows-1252 | true",
        "windows-1252 | UTF-8        | C:\\\u0141\u00f3d\u017a | windows-1252 | false",
        "UTF-8        | windows-1252 | C:\\\u0141\u00f3d\u017a | UTF-8 | true",
        "windows-1250 | windows-1252 | C:\\\u0141\u00f3d\u017a | windows-1250 | true",
        "MS932        | UTF-8        | C:\\\u30c6\u30b9\u30c8 | MS932 | true",
        "MS932        | UTF-8        | C:\\\u00a5en\\x | MS932 | false",
        "MS932        | UTF-8        | C:\\\u0141\u00f3d\u017a | MS932 | false",
        "x-no-such-charset | UTF-8   | C:\\plain | x-no-such-charset | false",
        "not a charset name! | UTF-8 | C:\\plain | not a charset name! | false",
    }, delimiter = '|')
    void encodesPathsInSunJnuEncoding(String jnu, String file, String path, String encoding, boolean encodable) {
        Platform platform = new Platform() {
            @Override
            String property(String name) {
                return name.equals("sun.jnu.encoding") ? jnu : name.equals("file.encoding") ? file : null;
            }
        };
        assertEquals(encoding, platform.pathEncoding());
        assertEquals(encodable, platform.canEncode(path));
    }

    @Test
    void fallsBackToTheDefaultCharsetWithoutSunJnuEncoding() {
        Platform platform = new Platform() {
            @Override
            String property(String name) {
                return name.equals("file.encoding") ? "x-not-the-default" : null;
            }
        };
        assertEquals(java.nio.charset.Charset.defaultCharset().name(), platform.pathEncoding());
    }

    @Test
    void loadsNothingWhenTheJarsDllIsNotTheRecordedOne() throws Exception {
        machine.recordedSha256 = Sha256.hexOf(oneByteApart(machine.dll));
        UnsatisfiedLinkError refused = assertThrows(UnsatisfiedLinkError.class,
                () -> machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load));
        assertTrue(refused.getMessage().contains("does not have its recorded SHA-256"), refused.getMessage());
        assertEquals(Collections.emptyList(), load.paths);
        assertTrue(!Files.exists(app) || isEmpty(app), "nothing was written");
    }

    /** What may already stand under the copy's name in the application's folder. */
    enum WrongCopy {
        PLANTED_FILE,
        TRUNCATED_COPY,
        ANOTHER_BUILD_OF_THE_SAME_SIZE,
        EMPTY_FILE,
        FOLDER_IN_ITS_PLACE
    }

    @ParameterizedTest
    @EnumSource(WrongCopy.class)
    void replacesAWrongCopyOrTakesTheNextFolder(WrongCopy wrong) throws Exception {
        Path target = Files.createDirectories(app).resolve(copyName());
        switch (wrong) {
            case PLANTED_FILE:
                Files.write(target, "MZ planted".getBytes(StandardCharsets.US_ASCII));
                break;
            case TRUNCATED_COPY:
                Files.write(target, Arrays.copyOf(machine.dll, machine.dll.length - 1));
                break;
            case ANOTHER_BUILD_OF_THE_SAME_SIZE:
                Files.write(target, oneByteApart(machine.dll));
                break;
            case EMPTY_FILE:
                Files.write(target, new byte[0]);
                break;
            case FOLDER_IN_ITS_PLACE:
                Files.createDirectories(target.resolve("inside"));
                break;
        }
        if (wrong == WrongCopy.FOLDER_IN_ITS_PLACE) {
            Path loaded = machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load);
            assertEquals(tmpdirOwn().resolve(copyName()), loaded);
            assertEquals(Collections.singletonList(loaded.toString()), load.paths);
        } else {
            byte[] planted = Files.readAllBytes(target);
            // As a process that has the wrong file mapped would see it.
            try (java.nio.channels.FileChannel earlier = java.nio.channels.FileChannel.open(target)) {
                Path loaded = machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load);
                assertEquals(target, loaded);
                assertArrayEquals(machine.dll, Files.readAllBytes(target));
                java.nio.ByteBuffer seen = java.nio.ByteBuffer.allocate(machine.dll.length + 1);
                while (earlier.read(seen, seen.position()) > 0) {
                    // Until its end.
                }
                assertArrayEquals(planted, Arrays.copyOf(seen.array(), seen.position()),
                        "the wrong copy was written over, not replaced by a new file");
            }
            assertEquals(Collections.singletonList(target.toString()), load.paths);
        }
        try (java.util.stream.Stream<Path> left = Files.list(app)) {
            assertTrue(left.noneMatch(path -> path.getFileName().toString().endsWith(".tmp")), "no temporary file left");
        }
    }

    @Test
    void replacesACopyOthersMayWriteToWhenTheRuntimeCannotHoldIt() throws Exception {
        machine.hold = HeldFile.Hold.NO_DELETE_SHARING_AND_LOCK;
        Path copy = Files.createDirectories(app).resolve(copyName());
        Files.write(copy, machine.dll);
        Files.setPosixFilePermissions(copy, PosixFilePermissions.fromString("rw-rw-rw-"));
        assertEquals(copy, machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load));
        assertEquals("rw-r--r--", PosixFilePermissions.toString(Files.getPosixFilePermissions(copy)));
    }

    @Test
    void loadsOncePerClassLoader() throws Exception {
        PluvenorLoader loader = machine.loader().preferFolder(app);
        Path first = loader.loadFor(PluvenorLoaderTest.class, load);
        Files.write(first, oneByteApart(machine.dll));
        assertEquals(first, loader.loadFor(PluvenorLoaderTest.class, load));
        assertEquals(Collections.singletonList(first.toString()), load.paths);
    }

    @Test
    void takesTheNextNameWhileAnotherClassLoaderHoldsTheCopy() throws Exception {
        Path held = Files.createDirectories(app).resolve(copyName());
        load.refuse.add(held.toString());
        load.refusal = "Native Library " + held + " already loaded in another classloader";
        Path loaded = machine.loader().preferFolder(app).loadFor(PluvenorLoaderTest.class, load);
        assertEquals(app.resolve(copyName().replace(".dll", "-1.dll")), loaded);
    }

    @Test
    void refusesASystemLoadOfAnotherClassLoader() throws Exception {
        java.util.function.Consumer<String> ofTheBootLoader = new java.util.function.Consumer<String>() {
            @Override
            public void accept(String path) {}
        };
        UnsatisfiedLinkError refused = assertThrows(UnsatisfiedLinkError.class,
                () -> machine.loader().loadFor(String.class, ofTheBootLoader));
        assertTrue(refused.getMessage().contains("java.lang.String is of the boot class loader,"), refused.getMessage());
        assertTrue(!refused.getMessage().contains("null"), refused.getMessage());
    }

    /** Which copy, if any, the racing JVMs find in place before they start. */
    enum RaceStart {
        EMPTY_FOLDER,
        WRONG_COPY_IN_PLACE
    }

    @ParameterizedTest
    @EnumSource(RaceStart.class)
    void eightJvmsPreparingTheSameCopyAtOnceAllLoadTheSameBytes(RaceStart start) throws Exception {
        String java = System.getProperty("pluvenor.loader.test.java");
        assumeTrue(java != null, "no JVM to start");
        if (start == RaceStart.WRONG_COPY_IN_PLACE) {
            Files.createDirectories(tmpdirOwn());
            Files.setPosixFilePermissions(tmpdirOwn(), PosixFilePermissions.fromString("rwx------"));
            Files.write(tmpdirOwn().resolve(copyName()), oneByteApart(machine.dll));
        }
        long startAt = System.currentTimeMillis() + 1500;
        List<Process> jvms = new ArrayList<>();
        for (int i = 0; i < 8; i++) {
            jvms.add(new ProcessBuilder(java, "-cp", System.getProperty("java.class.path"), RaceProbe.class.getName(),
                    work.toString(), Long.toString(startAt)).redirectErrorStream(true).start());
        }
        Set<String> loaded = new HashSet<>();
        for (Process jvm : jvms) {
            StringBuilder output = new StringBuilder();
            try (BufferedReader lines = new BufferedReader(new InputStreamReader(jvm.getInputStream(), "UTF-8"))) {
                for (String line; (line = lines.readLine()) != null; ) {
                    output.append(line).append('\n');
                }
            }
            assertEquals(0, jvm.waitFor(), output.toString());
            loaded.add(output.toString().trim());
        }
        assertEquals(Collections.singleton("loaded " + tmpdirOwn().resolve(copyName())), loaded);
        assertArrayEquals(machine.dll, Files.readAllBytes(tmpdirOwn().resolve(copyName())));
    }

    private static byte[] oneByteApart(byte[] bytes) {
        byte[] other = bytes.clone();
        other[other.length / 2] ^= 1;
        return other;
    }

    private static boolean isEmpty(Path folder) throws IOException {
        try (java.util.stream.Stream<Path> entries = Files.list(folder)) {
            return !entries.findAny().isPresent();
        }
    }

    private static UserPrincipal anotherUser() throws IOException {
        String me = System.getProperty("user.name");
        for (String name : new String[] {"nobody", "daemon"}) {
            if (!name.equals(me)) {
                try {
                    return java.nio.file.FileSystems.getDefault().getUserPrincipalLookupService()
                            .lookupPrincipalByName(name);
                } catch (IOException notHere) {
                    // The next.
                }
            }
        }
        throw new IOException("no other user on this machine");
    }
}
