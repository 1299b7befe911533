package pluvenor.jvmtests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import pluvenor.standin.StandinRegistry;
import velmor.drevis.xub.xubl.XublNativeException;

/**
 * Code page 932: text values need none, and an ImagePath that is not text is
 * decoded with it. The stand-in switches to it; on Windows the code page is
 * the process's, so this class runs in a JVM of its own that starts in a
 * Japanese locale.
 */
class CodePageTest extends RegistryTest {
    @BeforeEach
    void japaneseRegistry() {
        StandinRegistry.setAnsiCodePage(932);
    }

    @Test
    void japaneseTextIsDerivedFromItsCharacters() throws Exception {
        // In code page 932, \u30c6 is 83 65 and \u8868 is 95 5C: trail bytes that
        // look like 'e' and a backslash, in a value that is not text.
        StandinRegistry.addService("VelmorService\u30c6\u30b9\u30c8", "c:\\\u8868\u30c6\\app\\bin\\x.exe");
        StandinRegistry.addService("VelmorQMXService\u30bd", StandinRegistry.REG_BINARY,
                StandinRegistry.ansi("c:\\\u30bd\u30d5\u30c8\\bin\\x.exe"));
        StandinRegistry.addService("VelmorServiceCaf\u00e9", "c:\\caf\u00e9\\bin\\x.exe");
        assertArrayEquals(
                new String[] {"Caf\u00e9", "C:\\CAF\u00e9", "\u30c6\u30b9\u30c8", "C:\\\u8868\u30c6\\APP", "\u30bd",
                    "C:\\\u30bd\u30d5\u30c8"},
                RegistryTest.call());
        StandinRegistry.addService("VelmorServiceX", StandinRegistry.REG_BINARY,
                StandinRegistry.ansi("c:\\app\\\u8868bin\\x.exe"));
        XublNativeException raised = assertThrows(XublNativeException.class, W32LocateSidHomeTest::call);
        assertEquals("PluvenorUnexpectedImagePathException", raised.getMessage());
    }
}
