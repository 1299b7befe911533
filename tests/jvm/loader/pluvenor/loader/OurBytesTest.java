package pluvenor.loader;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Which files the loader takes for this build's DLL: ours byte for byte, or
 * ours with an Authenticode signature, on PE files of the test's making laid
 * out as the linker and osslsigncode lay them out (PE32+ and PE32, an image
 * whose length needs padding to 8 and one that does not).
 */
class OurBytesTest {
    private static Path work;

    @BeforeAll
    static void workFolder() throws IOException {
        Path root = Paths.get(System.getProperty("pluvenor.loader.test.work"));
        work = Files.createDirectories(root.resolve("ourbytes" + System.nanoTime()));
    }

    private static final int E_LFANEW = 0x80;
    private static final int OPTIONAL = E_LFANEW + 24;

    /** A DLL's headers, one section and LENGTH bytes in all, with no certificate table. */
    static byte[] dll(boolean pe32Plus, int length) {
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; i++) {
            bytes[i] = (byte) (i * 7 + 1 | 1);
        }
        ByteBuffer b = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
        b.putShort(0, (short) 0x5a4d).putInt(0x3c, E_LFANEW).putInt(E_LFANEW, 0x4550);
        b.putShort(E_LFANEW + 4, (short) (pe32Plus ? 0x8664 : 0x14c)).putShort(E_LFANEW + 6, (short) 1);
        b.putShort(E_LFANEW + 20, (short) (pe32Plus ? 240 : 224));
        b.putShort(OPTIONAL, (short) (pe32Plus ? 0x20b : 0x10b)).putInt(OPTIONAL + 64, 0xa229);
        int directories = OPTIONAL + (pe32Plus ? 112 : 96);
        b.putInt(directories - 4, 16).putLong(directories + 32, 0);
        return bytes;
    }

    static int directory(byte[] dll) {
        return OPTIONAL + (dll[OPTIONAL + 1] == 2 ? 112 : 96) + 32;
    }

    /** A WIN_CERTIFICATE of LENGTH bytes (its header included) holding FILL, padded to 8. */
    static byte[] entry(int length, int fill) {
        byte[] entry = new byte[(length + 7) & ~7];
        Arrays.fill(entry, 8, length, (byte) fill);
        ByteBuffer.wrap(entry).order(ByteOrder.LITTLE_ENDIAN).putInt(0, length).putShort(4, (short) 0x200)
                .putShort(6, (short) 2);
        return entry;
    }

    /** UNSIGNED signed as osslsigncode signs: zeros to 8, the table, its entry and a new checksum. */
    static byte[] signed(byte[] unsigned, byte[]... entries) {
        int at = (unsigned.length + 7) & ~7;
        int size = 0;
        for (byte[] entry : entries) {
            size += entry.length;
        }
        byte[] signed = Arrays.copyOf(unsigned, at + size);
        for (byte[] entry : entries) {
            System.arraycopy(entry, 0, signed, at, entry.length);
            at += entry.length;
        }
        return withTable(signed, (unsigned.length + 7) & ~7, size, 0x65bb);
    }

    static byte[] withTable(byte[] dll, long at, long size, int checksum) {
        byte[] changed = dll.clone();
        ByteBuffer.wrap(changed).order(ByteOrder.LITTLE_ENDIAN).putInt(directory(dll), (int) at)
                .putInt(directory(dll) + 4, (int) size).putInt(OPTIONAL + 64, checksum);
        return changed;
    }

    static byte[] flipped(byte[] bytes, int at) {
        byte[] changed = bytes.clone();
        changed[at] ^= 0x10;
        return changed;
    }

    static byte[] joined(byte[]... parts) {
        byte[] all = new byte[0];
        for (byte[] part : parts) {
            int at = all.length;
            all = Arrays.copyOf(all, at + part.length);
            System.arraycopy(part, 0, all, at, part.length);
        }
        return all;
    }

    static final byte[] UNSIGNED = dll(true, 1003);
    static final byte[] SIGNED = signed(UNSIGNED, entry(1203, 0x5a));

    /** A file beside this build's DLL, and whether the loader takes it for ours (REFUSAL null) or why not. */
    enum Given {
        THE_SAME_BYTES(UNSIGNED, UNSIGNED, null),
        SIGNED_AS_OSSLSIGNCODE_SIGNS(UNSIGNED, SIGNED, null),
        SIGNED_WITHOUT_PADDING(dll(true, 1008), signed(dll(true, 1008), entry(1203, 0x5a)), null),
        SIGNED_PE32(dll(false, 1003), signed(dll(false, 1003), entry(1203, 0x5a)), null),
        SIGNED_WITH_TWO_ENTRIES(UNSIGNED, signed(UNSIGNED, entry(1203, 0x5a), entry(300, 0x33)), null),
        SIGNED_WITH_AN_ENTRY_OF_A_MULTIPLE_OF_8(UNSIGNED, signed(UNSIGNED, entry(1208, 0x5a)), null),
        UNSIGNED_FOR_A_SIGNED_JAR(SIGNED, UNSIGNED, null),
        SIGNED_OTHERWISE_THAN_THE_JAR(SIGNED, signed(UNSIGNED, entry(2000, 0x77)), null),
        ONE_BYTE_CHANGED_INSIDE_THE_TABLE(UNSIGNED, flipped(SIGNED, 1100), null),
        UNSIGNED_WITH_ANOTHER_CHECKSUM(UNSIGNED, withTable(UNSIGNED, 0, 0, 0x1234), null),
        ONE_BYTE_CHANGED_IN_THE_CODE(UNSIGNED, flipped(SIGNED, 700), "its byte 700 differs"),
        ONE_BYTE_CHANGED_IN_THE_HEADERS(UNSIGNED, flipped(SIGNED, OPTIONAL + 60), "its byte 212 differs"),
        ONE_BYTE_CHANGED_BESIDE_THE_CHECKSUM(UNSIGNED, flipped(SIGNED, OPTIONAL + 68), "its byte 220 differs"),
        ONE_BYTE_CHANGED_BESIDE_THE_DIRECTORY_ENTRY(UNSIGNED, flipped(SIGNED, directory(UNSIGNED) + 8),
                "its byte " + (directory(UNSIGNED) + 8) + " differs"),
        ONE_BYTE_CHANGED_UNSIGNED(UNSIGNED, flipped(UNSIGNED, 1002), "its byte 1002 differs"),
        PADDING_NOT_ZERO(UNSIGNED, flipped(SIGNED, 1005), "its byte 1005 differs"),
        PADDED_FURTHER_THAN_8(UNSIGNED, withTable(joined(Arrays.copyOf(UNSIGNED, 1016), entry(1203, 0x5a)), 1016,
                1208, 0x65bb), "image has 1016 bytes"),
        UNSIGNED_WITH_ZEROS_ADDED(UNSIGNED, Arrays.copyOf(UNSIGNED, 1008), "image has 1008 bytes"),
        UNSIGNED_WITH_ITS_LAST_BYTE_CUT(dll(true, 1003), Arrays.copyOf(UNSIGNED, 1002), "has 1002 bytes"),
        BYTES_AFTER_THE_TABLE(UNSIGNED, joined(SIGNED, new byte[8]), "does not end the file: 8 bytes follow"),
        TABLE_LONGER_THAN_ITS_ENTRIES(UNSIGNED, withTable(joined(SIGNED, new byte[8]), 1008, 1216, 0x65bb),
                "holds an entry at 2216 that does not fit it"),
        TABLE_SHORTER_THAN_ITS_ENTRY(UNSIGNED, withTable(Arrays.copyOf(SIGNED, 1008 + 1200), 1008, 1200, 0x65bb),
                "holds an entry at 1008 that does not fit it"),
        TABLE_PAST_THE_END(UNSIGNED, withTable(SIGNED, 1008, 1216, 0x65bb), "runs past its end"),
        TABLE_NOT_AT_THE_END(UNSIGNED, withTable(joined(Arrays.copyOf(UNSIGNED, 1000), entry(1203, 0x5a),
                Arrays.copyOfRange(UNSIGNED, 1000, 1003)), 1000, 1208, 0x65bb),
                "does not end the file: 3 bytes follow"),
        TABLE_NOT_ALIGNED(UNSIGNED, withTable(joined(UNSIGNED, entry(1203, 0x5a)), 1003, 1208, 0x65bb),
                "is not a table after its headers, 8-byte aligned"),
        TABLE_INSIDE_THE_HEADERS(UNSIGNED, withTable(UNSIGNED, 400, 603, 0x65bb), "is not a table after its headers"),
        TABLE_OF_NO_SIZE(UNSIGNED, withTable(UNSIGNED, 1008, 0, 0x65bb), "is not a table after its headers"),
        ENTRY_SHORTER_THAN_ITS_HEADER(UNSIGNED, signed(UNSIGNED, entry(1203, 0x5a),
                ByteBuffer.allocate(8).order(ByteOrder.LITTLE_ENDIAN).putInt(0, 4).array()),
                "holds an entry at 2216 that does not fit it"),
        ENTRY_PADDED_PAST_THE_TABLE(UNSIGNED, withTable(Arrays.copyOf(SIGNED, 1008 + 1204), 1008, 1204, 0x65bb),
                "holds an entry at 1008 that does not fit it"),
        NO_PE_SIGNATURE(UNSIGNED, flipped(SIGNED, E_LFANEW), "no PE signature"),
        PE_HEADER_PAST_THE_END(UNSIGNED, ByteBuffer.wrap(SIGNED.clone()).order(ByteOrder.LITTLE_ENDIAN)
                .putInt(0x3c, 0x7ffffff0).array(), "lies past its end"),
        UNKNOWN_MAGIC(UNSIGNED, flipped(SIGNED, OPTIONAL), "unknown magic"),
        TOO_FEW_DIRECTORIES(UNSIGNED, ByteBuffer.wrap(SIGNED.clone()).order(ByteOrder.LITTLE_ENDIAN)
                .putInt(OPTIONAL + 108, 4).array(), "4 data directories"),
        TOO_MANY_DIRECTORIES(UNSIGNED, ByteBuffer.wrap(SIGNED.clone()).order(ByteOrder.LITTLE_ENDIAN)
                .putInt(OPTIONAL + 108, -1).array(), "4294967295 data directories"),
        SECTIONS_PAST_THE_END(UNSIGNED, ByteBuffer.wrap(SIGNED.clone()).order(ByteOrder.LITTLE_ENDIAN)
                .putShort(E_LFANEW + 6, (short) 1000).array(), "run past its end"),
        THE_HEADERS_OF_ANOTHER_LAYOUT(dll(false, 1003), SIGNED, "its PE headers are not those of this build's DLL"),
        EMPTY(UNSIGNED, new byte[0], "no MZ header"),
        ONLY_THE_DOS_HEADER(UNSIGNED, Arrays.copyOf(SIGNED, 64), "lies past its end");

        final byte[] ours;
        final byte[] file;
        final String refusal;

        Given(byte[] ours, byte[] file, String refusal) {
            this.ours = ours;
            this.file = file;
            this.refusal = refusal;
        }
    }

    @ParameterizedTest
    @EnumSource(Given.class)
    void takesOurImageWithOrWithoutASignatureAndNothingElse(Given given) throws IOException {
        String why = butForSignature(given.file, given.ours);
        if (given.refusal == null) {
            assertNull(why);
        } else {
            assertNotNull(why, "taken for ours");
            assertTrue(why.contains(given.refusal), why);
        }
    }

    @Test
    void takesOnlyTheVeryBytesForACopy() throws IOException {
        assertNull(exactly(UNSIGNED, UNSIGNED));
        assertEquals("its byte 700 differs from this build's DLL", exactly(flipped(UNSIGNED, 700), UNSIGNED));
        assertEquals("it has 2216 bytes, this build's DLL 1003", exactly(SIGNED, UNSIGNED));
        assertEquals("it has 1002 bytes, this build's DLL 1003", exactly(Arrays.copyOf(UNSIGNED, 1002), UNSIGNED));
    }

    @Test
    void takesOnlyTheVeryBytesWhenOursIsNoPeFile() throws IOException {
        byte[] notPe = flipped(UNSIGNED, 0);
        assertNull(butForSignature(notPe, notPe));
        assertNotNull(butForSignature(withTable(notPe, 0, 0, 0x1234), notPe));
    }

    /** Every prefix of a signed DLL, and every byte of its headers changed: refused, never an exception. */
    @Test
    void refusesEveryCutAndEveryHeaderByteChanged() throws IOException {
        for (int length = 0; length < SIGNED.length; length++) {
            byte[] cut = Arrays.copyOf(SIGNED, length);
            assertNotNull(butForSignature(cut, UNSIGNED), "a cut at " + length);
            assertNotNull(butForSignature(cut, SIGNED), "a cut at " + length);
        }
        int checksum = OPTIONAL + 64;
        for (int at = 0; at < 0x200; at++) {
            boolean leftOut = at >= checksum && at < checksum + 4 || at >= directory(UNSIGNED)
                    && at < directory(UNSIGNED) + 8;
            if (!leftOut) {
                for (int bit = 0; bit < 8; bit++) {
                    byte[] changed = SIGNED.clone();
                    changed[at] ^= (byte) (1 << bit);
                    assertNotNull(butForSignature(changed, UNSIGNED), "byte " + at + " bit " + bit);
                }
            }
        }
    }

    private static String butForSignature(byte[] file, byte[] ours) throws IOException {
        try (FileChannel channel = FileChannel.open(written(file))) {
            return OurBytes.butForSignature(channel, ours);
        }
    }

    private static String exactly(byte[] file, byte[] ours) throws IOException {
        try (FileChannel channel = FileChannel.open(written(file))) {
            return OurBytes.exactly(channel, ours);
        }
    }

    private static Path written(byte[] bytes) throws IOException {
        Path file = work.resolve("file.dll");
        Files.write(file, bytes);
        return file;
    }
}
