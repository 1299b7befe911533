package pluvenor.loader;

import java.io.EOFException;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;

/**
 * Where a PE file keeps what an Authenticode signature changes, which its
 * image hash leaves out: the checksum field, the certificate table's entry
 * in the data directories, and the table itself, which ends the file. The
 * image is what comes before the table. Every field is read only once the
 * fields before it have shown it lies inside the file.
 */
final class PeLayout {
    private static final int SECURITY_DIRECTORY = 4;
    private static final int WINDOW = 4096;

    /** Where the 4-byte checksum field and the 8-byte certificate directory entry start. */
    long checksumAt = -1;
    long directoryAt = -1;
    /** Where the certificate table starts, or the file's size when it has none. */
    long imageEnd = -1;
    boolean hasTable;
    /** Why this is not a PE file whose table can be found, or null when it is one. */
    final String problem;

    private final FileChannel channel;
    private final long size;
    private ByteBuffer window;
    private long windowAt;

    private PeLayout(byte[] bytes, FileChannel channel, long size) throws IOException {
        this.channel = channel;
        this.size = size;
        if (bytes != null) {
            window = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
        }
        String found;
        try {
            found = parse();
        } catch (EOFException shorterThanItsSize) {
            found = "it ended while it was read";
        }
        problem = found;
    }

    static PeLayout of(byte[] bytes) {
        try {
            return new PeLayout(bytes, null, bytes.length);
        } catch (IOException impossible) {
            throw new IllegalStateException(impossible);
        }
    }

    static PeLayout of(FileChannel file) throws IOException {
        return new PeLayout(null, file, file.size());
    }

    private String parse() throws IOException {
        if (size < 64 || u16(0) != 0x5a4d) {
            return "no MZ header";
        }
        long pe = u32(0x3c);
        if (pe > size - 24) {
            return "its PE header at " + pe + " lies past its end";
        }
        if (u32(pe) != 0x4550) {
            return "no PE signature at " + pe;
        }
        int sections = u16(pe + 6);
        int optionalSize = u16(pe + 20);
        long optional = pe + 24;
        long headersEnd = optional + optionalSize + 40L * sections;
        if (headersEnd > size || optionalSize < 2) {
            return "its optional header and section table run past its end";
        }
        int magic = u16(optional);
        int directories = magic == 0x10b ? 96 : magic == 0x20b ? 112 : -1;
        if (directories < 0) {
            return "an optional header of unknown magic 0x" + Integer.toHexString(magic);
        }
        if (optionalSize < directories) {
            return "an optional header of " + optionalSize + " bytes, too short for its data directories";
        }
        long count = u32(optional + directories - 4);
        if (count <= SECURITY_DIRECTORY || directories + 8 * count > optionalSize) {
            return count + " data directories in an optional header of " + optionalSize + " bytes";
        }
        checksumAt = optional + 64;
        directoryAt = optional + directories + 8 * SECURITY_DIRECTORY;
        long tableAt = u32(directoryAt);
        long tableSize = u32(directoryAt + 4);
        if (tableAt == 0 && tableSize == 0) {
            imageEnd = size;
            return null;
        }
        String table = "its certificate table (" + tableSize + " bytes at " + tableAt + ")";
        if (tableAt == 0 || tableSize == 0 || tableAt % 8 != 0 || tableAt < headersEnd) {
            return table + " is not a table after its headers, 8-byte aligned";
        }
        if (tableAt + tableSize != size) {
            return tableAt + tableSize > size ? table + " runs past its end"
                    : table + " does not end the file: " + (size - tableAt - tableSize) + " bytes follow";
        }
        // Entries of at least their own 8-byte header, each padded to 8 bytes, fill the table exactly.
        for (long entry = tableAt; entry < size; ) {
            long length = size - entry < 8 ? 0 : u32(entry);
            if (length < 8 || length > size - entry || entry + ((length + 7) & ~7L) > size) {
                return table + " holds an entry at " + entry + " that does not fit it";
            }
            entry += (length + 7) & ~7L;
        }
        imageEnd = tableAt;
        hasTable = true;
        return null;
    }

    private int u16(long at) throws IOException {
        return bytesAt(at, 2).getShort((int) (at - windowAt)) & 0xffff;
    }

    private long u32(long at) throws IOException {
        return bytesAt(at, 4).getInt((int) (at - windowAt)) & 0xffffffffL;
    }

    /** The window, once it holds LENGTH bytes at AT; a file's is read anew where it does not. */
    private ByteBuffer bytesAt(long at, int length) throws IOException {
        if (at < 0 || at > size - length) {
            throw new EOFException();
        }
        if (window == null || at < windowAt || at + length > windowAt + window.limit()) {
            if (channel == null) {
                throw new EOFException();
            }
            ByteBuffer read = ByteBuffer.allocate((int) Math.min(WINDOW, size - at)).order(ByteOrder.LITTLE_ENDIAN);
            while (read.hasRemaining()) {
                if (channel.read(read, at + read.position()) < 0) {
                    throw new EOFException();
                }
            }
            read.flip();
            window = read;
            windowAt = at;
        }
        return window;
    }
}
