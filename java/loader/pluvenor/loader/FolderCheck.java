package pluvenor.loader;

import java.nio.file.Path;

/**
 * The folder check of one folder, made on a thread of its own while the
 * loader reads the jar's DLL and opens and compares the file there: in a
 * fresh JVM each of the two costs tens of milliseconds, mostly the JDK's
 * first use of what it needs. Nothing is written to the folder or loaded
 * from it before its {@link #answer}.
 */
final class FolderCheck implements Runnable {
    final Path folder;
    private final Platform platform;
    private boolean answered;
    private String whyOthersCanWrite;
    /** Whether the loader has said the answer under its debug switch. */
    boolean said;

    private FolderCheck(Platform platform, Path folder) {
        this.platform = platform;
        this.folder = folder;
    }

    /** The check of FOLDER, begun; made here and now when no thread can be started. */
    static FolderCheck begun(Platform platform, Path folder) {
        FolderCheck check = new FolderCheck(platform, folder);
        try {
            Thread thread = new Thread(check, "pluvenor.loader folder check");
            thread.setDaemon(true);
            thread.start();
        } catch (RuntimeException | OutOfMemoryError noThread) {
            check.run();
        }
        return check;
    }

    @Override
    public void run() {
        String why;
        try {
            why = platform.whyOthersCanWrite(folder);
        } catch (RuntimeException | Error failed) {
            why = "its check failed: " + failed;
        }
        synchronized (this) {
            whyOthersCanWrite = why;
            answered = true;
            notifyAll();
        }
    }

    /** Why another user could change what is in the folder, or null when none can; waits for the check. */
    synchronized String answer() {
        boolean interrupted = false;
        while (!answered) {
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
        return whyOthersCanWrite;
    }
}
