package pluvenor.loader;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * The folder check of one folder, made on a thread of its own while the
 * loader reads the jar's DLL and opens and compares the file there: in a
 * fresh JVM each of the two costs tens of milliseconds, mostly the JDK's
 * first use of what it needs. Nothing is written to the folder or loaded
 * from it before its {@link #answer}.
 */
final class FolderCheck implements Runnable {
    private final Platform platform;
    /** The application's folder, when the thread finds the candidate folders and checks the first. */
    private final Path applicationFolder;
    private Path folder;
    private boolean candidatesKnown;
    private List<CandidateFolders.Candidate> candidates;
    private boolean answered;
    private boolean noFolder;
    private String whyOthersCanWrite;
    /** Whether the loader has said the answer under its debug switch. */
    boolean said;
    /** Whether a check of this JVM has found a folder safe: kept here, since FolderTrust costs a fresh JVM to start. */
    private static volatile boolean someFoundSafe;

    private FolderCheck(Platform platform, Path folder, Path applicationFolder, boolean candidatesKnown) {
        this.platform = platform;
        this.folder = folder;
        this.applicationFolder = applicationFolder;
        this.candidatesKnown = candidatesKnown;
    }

    /** The check of FOLDER, begun on a thread of its own when BESIDE, else made now. */
    static FolderCheck of(Platform platform, Path folder, boolean beside) {
        FolderCheck check = new FolderCheck(platform, folder, null, true);
        return beside ? begun(check) : madeNow(check);
    }

    /**
     * The candidate folders for a copy, found on the thread too, and the
     * check of the first of them, begun.
     */
    static FolderCheck ofTheFirstCandidate(Platform platform, Path applicationFolder) {
        return begun(new FolderCheck(platform, null, applicationFolder, false));
    }

    // Made here and now when no thread can be started.
    private static FolderCheck begun(FolderCheck check) {
        try {
            Thread thread = new Thread(check, "pluvenor.loader folder check");
            thread.setDaemon(true);
            thread.start();
        } catch (RuntimeException | OutOfMemoryError noThread) {
            return madeNow(check);
        }
        return check;
    }

    private static FolderCheck madeNow(FolderCheck check) {
        check.run();
        return check;
    }

    @Override
    public void run() {
        Path checked;
        synchronized (this) {
            if (!candidatesKnown) {
                try {
                    candidates = CandidateFolders.of(applicationFolder, platform);
                    folder = candidates.get(0).folder;
                } catch (RuntimeException | Error failed) {
                    // The loader finds them itself, and meets the failure there.
                }
                candidatesKnown = true;
                notifyAll();
            }
            checked = folder;
        }
        // Never a safe answer without a folder: what is made there next has not been checked.
        String why = "there was no folder to check";
        boolean missing = checked == null;
        try {
            missing = missing || !Files.isDirectory(checked);
            if (!missing) {
                why = platform.whyOthersCanWrite(checked);
            }
        } catch (RuntimeException | Error failed) {
            why = "its check failed: " + failed;
        }
        if (why == null) {
            someFoundSafe = true;
        }
        synchronized (this) {
            whyOthersCanWrite = why;
            noFolder = missing;
            answered = true;
            notifyAll();
        }
    }

    /** The candidate folders the thread found, or null when it could not. */
    synchronized List<CandidateFolders.Candidate> candidates() {
        waitFor(true);
        return candidates;
    }

    /** The folder checked, or null when there is none. */
    synchronized Path folder() {
        waitFor(true);
        return folder;
    }

    /**
     * Whether there was no folder to check: then the answer tells nothing of
     * the folder that the loader, or another JVM, makes there next.
     */
    synchronized boolean foundNoFolder() {
        waitFor(false);
        return noFolder;
    }

    static boolean someFoundSafe() {
        return someFoundSafe;
    }

    /** Why another user could change what is in the folder, or null when none can; waits for the check. */
    synchronized String answer() {
        waitFor(false);
        return whyOthersCanWrite;
    }

    private void waitFor(boolean candidatesOnly) {
        boolean interrupted = false;
        while (!(candidatesOnly ? candidatesKnown : answered)) {
            try {
                wait();
            } catch (InterruptedException later) {
                // The application's interrupt is for it to see once the load is done.
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }
}
