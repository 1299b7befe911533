package pluvenor.loader;

import java.lang.reflect.Method;

/**
 * Where the loader says what it refused: the JDK's System.Logger from Java 9
 * on (in java.base, so a runtime without java.logging has it too), else
 * java.util.logging, which every Java 8 has. Both print WARNING on stderr in
 * the JDK's default configuration, and neither is started until there is
 * something to say.
 */
final class LoadReport {
    private LoadReport() {}

    static final String LOGGER_NAME = "pluvenor.loader";

    /** A refusal of what the application named, which it should hear of. */
    static void warning(String message) {
        log(true, message);
    }

    /** A refusal of one of the loader's own places: normal, for whoever looks. */
    static void debug(String message) {
        log(false, message);
    }

    private static void log(boolean warning, String message) {
        try {
            Method getLogger = System.class.getMethod("getLogger", String.class);
            Class<?> level = Class.forName("java.lang.System$Logger$Level");
            Object logger = getLogger.invoke(null, LOGGER_NAME);
            Method log = Class.forName("java.lang.System$Logger").getMethod("log", level, String.class);
            @SuppressWarnings({"unchecked", "rawtypes"})
            Object chosen = Enum.valueOf((Class) level, warning ? "WARNING" : "DEBUG");
            log.invoke(logger, chosen, message);
        } catch (NoSuchMethodException java8) {
            Java8.log(warning, message);
        } catch (ReflectiveOperationException | RuntimeException | LinkageError unusable) {
            // No logger to be had: stderr, which is where either would print.
            if (warning) {
                System.err.println("WARNING: " + message);
            }
        }
    }

    /** Loaded only on Java 8: a runtime of java.base alone has no java.util.logging. */
    private static final class Java8 {
        static void log(boolean warning, String message) {
            java.util.logging.Logger.getLogger(LOGGER_NAME)
                    .log(warning ? java.util.logging.Level.WARNING : java.util.logging.Level.FINE, message);
        }
    }
}
