package pluvenor.loader;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;

import java.security.MessageDigest;
import java.util.Random;
import org.junit.jupiter.api.Test;

/** The loader's own SHA-256 against the JDK's, on every length of up to three blocks and a DLL's. */
class Sha256Test {
    @Test
    void hashesAsTheJdkDoes() throws Exception {
        Random random = new Random(42);
        MessageDigest jdk = MessageDigest.getInstance("SHA-256");
        for (int length = 0; length <= 200; length++) {
            byte[] data = new byte[length];
            random.nextBytes(data);
            assertArrayEquals(jdk.digest(data), Sha256.of(data), "length " + length);
        }
        byte[] dll = new byte[13843];
        random.nextBytes(dll);
        assertArrayEquals(jdk.digest(dll), Sha256.of(dll));
    }
}
