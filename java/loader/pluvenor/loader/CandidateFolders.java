package pluvenor.loader;

import java.nio.charset.StandardCharsets;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/** The folders a copy of the DLL may go to, best first. */
final class CandidateFolders {
    private CandidateFolders() {}

    /** The property that names a folder for the copy, tried before any other. */
    static final String FOLDER_PROPERTY = "pluvenor.loader.folder";

    /**
     * A folder to try, or why there is none; {@code own} when the loader makes
     * and keeps it, else one the application or its administrator named.
     */
    static final class Candidate {
        final String origin;
        final Path folder;
        final boolean own;
        final String missing;

        Candidate(String origin, Path folder, boolean own, String missing) {
            this.origin = origin;
            this.folder = folder;
            this.own = own;
            this.missing = missing;
        }

        /** How the failure message names it. */
        String name() {
            return folder != null ? folder + " (" + origin + ")" : origin;
        }
    }

    /**
     * The folder of -Dpluvenor.loader.folder and the application's folder, as
     * given; then a folder of this user's own in java.io.tmpdir. Shared places
     * get a subfolder so that its owner and rights are this user's alone.
     */
    static List<Candidate> of(Path applicationFolder, Platform platform) {
        List<Candidate> candidates = new ArrayList<>();
        String named = platform.property(FOLDER_PROPERTY);
        if (named != null && !named.isEmpty()) {
            String origin = "-D" + FOLDER_PROPERTY;
            try {
                candidates.add(new Candidate(origin, Paths.get(named).toAbsolutePath(), false, null));
            } catch (InvalidPathException notAPath) {
                candidates.add(new Candidate(origin + "=" + named, null, false, "not a path"));
            }
        }
        if (applicationFolder != null) {
            candidates.add(new Candidate("the application's folder", applicationFolder, false, null));
        }
        candidates.add(under("java.io.tmpdir", platform.property("java.io.tmpdir"), "", ownFolderName(platform)));
        return candidates;
    }

    /**
     * Then a folder of this user's own in %ProgramData% and %SystemRoot%\Temp,
     * asked for only once the others are refused: a fresh JVM's first read of
     * the environment costs it ten classes.
     */
    static List<Candidate> systemWide(Platform platform) {
        List<Candidate> candidates = new ArrayList<>();
        if (platform.isWindows()) {
            String own = ownFolderName(platform);
            candidates.add(under("%ProgramData%", platform.environment("ProgramData"), "", own));
            candidates.add(under("%SystemRoot%\\Temp", platform.environment("SystemRoot"), "Temp", own));
        }
        return candidates;
    }

    private static String ownFolderName(Platform platform) {
        return ownFolderName(platform.property("user.name"));
    }

    private static Candidate under(String origin, String base, String child, String own) {
        if (base == null || base.isEmpty()) {
            return new Candidate(origin, null, true, "not set");
        }
        try {
            return new Candidate(origin, Paths.get(base, child).toAbsolutePath().resolve(own), true, null);
        } catch (InvalidPathException notAPath) {
            return new Candidate(origin + " " + base, null, true, "not a path");
        }
    }

    /**
     * One per user, named so that the name itself is ASCII whatever the
     * user's name: a shared folder's users must not meet in one folder.
     */
    static String ownFolderName(String userName) {
        String digest = Sha256.hexOf((userName == null ? "" : userName).getBytes(StandardCharsets.UTF_8));
        return "pluvenor-" + digest.substring(0, 12);
    }
}
