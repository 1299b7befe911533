package pluvenor.jvmtests;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import pluvenor.standin.StandinRegistry;
import velmor.drevis.xub.xubl.XublNativeException;
import velmor.install.prereqs.util.W32LocateSidNative;

/**
 * What every test class of the library shares: the library loaded once, an
 * empty registry before each test (a subclass's own set-up runs after it),
 * and, on Windows, where the keys live on in the machine's registry, the keys
 * made removed at the end.
 */
abstract class RegistryTest {
    @BeforeAll
    static void loadTheLibrary() {
        System.loadLibrary("pluvenor");
    }

    @BeforeEach
    void startWithAnEmptyRegistry() {
        StandinRegistry.reset();
    }

    @AfterAll
    static void removeTheKeysMade() {
        StandinRegistry.reset();
    }

    /** One call of the native method, with no registry handle left open. */
    static String[] call() throws XublNativeException {
        String[] result = W32LocateSidNative.w32LocateSidHome();
        expectHandlesClosed();
        return result;
    }

    // Windows counts no registry handles for us (openHandleCount is -1 there).
    static void expectHandlesClosed() {
        long open = StandinRegistry.openHandleCount();
        if (open >= 0) {
            assertEquals(0, open, "registry handles left open");
        }
    }
}
