package pluvenor.loader;

import java.io.EOFException;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.util.Arrays;

/**
 * Whether a file holds this build's DLL, compared with the jar's own bytes:
 * exactly, or as the same image that an Authenticode signature was added to
 * (or taken from, or put in place of another's). Such a file differs only in
 * what Windows' image hash leaves out: the checksum field, the certificate
 * directory entry and the certificate table at the end. Signing pads the
 * image with zeros to the table's 8-byte boundary, so an unsigned image
 * meets a signed one with those zeros added. Each answer is null for ours,
 * or else why not.
 */
final class OurBytes {
    private OurBytes() {}

    static String exactly(FileChannel file, byte[] ours) throws IOException {
        long size = file.size();
        if (size != ours.length) {
            return "it has " + size + " bytes, this build's DLL " + ours.length;
        }
        return firstDifference(read(file, ours.length), ours, "");
    }

    static String butForSignature(FileChannel file, byte[] ours) throws IOException {
        String exact = exactly(file, ours);
        if (exact == null) {
            return null;
        }
        PeLayout our = PeLayout.of(ours);
        if (our.problem != null) {
            // Ours is no PE file (a test's stand-in): only its very bytes are ours.
            return exact;
        }
        PeLayout their = PeLayout.of(file);
        if (their.problem != null) {
            return "it is not a PE file as this build's DLL is: " + their.problem;
        }
        if (their.checksumAt != our.checksumAt || their.directoryAt != our.directoryAt) {
            return "its PE headers are not those of this build's DLL";
        }
        int length = padded(our.imageEnd);
        boolean padding = their.hasTable != our.hasTable;
        if (padded(their.imageEnd) != length || their.imageEnd != our.imageEnd && !padding) {
            return "its image has " + their.imageEnd + " bytes before any certificate table, this build's DLL "
                    + our.imageEnd;
        }
        return firstDifference(image(read(file, (int) their.imageEnd), their, length), image(ours, our, length),
                " (the certificate table, its directory entry and the checksum aside)");
    }

    /** The image (BYTES up to the table) zero-padded to LENGTH, the fields a signature changes zeroed. */
    private static byte[] image(byte[] bytes, PeLayout layout, int length) {
        byte[] image = Arrays.copyOf(bytes, length);
        Arrays.fill(image, (int) layout.checksumAt, (int) layout.checksumAt + 4, (byte) 0);
        Arrays.fill(image, (int) layout.directoryAt, (int) layout.directoryAt + 8, (byte) 0);
        return image;
    }

    private static int padded(long length) {
        return (int) Math.min(Integer.MAX_VALUE - 8, (length + 7) & ~7L);
    }

    private static String firstDifference(byte[] theirs, byte[] ours, String where) {
        if (Arrays.equals(theirs, ours)) {
            return null;
        }
        int at = 0;
        while (at < theirs.length && at < ours.length && theirs[at] == ours[at]) {
            at++;
        }
        return "its byte " + at + " differs from this build's DLL" + where;
    }

    /** The file's first LENGTH bytes, LENGTH at most its size. */
    private static byte[] read(FileChannel file, int length) throws IOException {
        ByteBuffer bytes = ByteBuffer.allocate(length);
        while (bytes.hasRemaining()) {
            if (file.read(bytes, bytes.position()) < 0) {
                throw new EOFException("it ended while it was read");
            }
        }
        return bytes.array();
    }
}
