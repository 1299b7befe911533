package pluvenor.loader;

import com.sun.nio.file.ExtendedOpenOption;
import java.nio.file.OpenOption;
import java.nio.file.StandardOpenOption;

/**
 * The options that open a file for reading without write or delete
 * sharing. They live in jdk.unsupported, which a runtime of java.base alone
 * lacks: there this class does not link. Named here, not found by
 * reflection, which costs a fresh JVM more than the open itself; so this
 * class alone is compiled against the build's JDK, for Java 8.
 */
final class ShareModes {
    private ShareModes() {}

    static OpenOption[] readingWithoutWriteOrDeleteSharing() {
        return new OpenOption[] {StandardOpenOption.READ, ExtendedOpenOption.NOSHARE_WRITE,
            ExtendedOpenOption.NOSHARE_DELETE};
    }
}
