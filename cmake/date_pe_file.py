"""Dates a linked PE file and gives it a build id of its own bytes; or,
with --checksum, writes the PE checksum of a finished file.

   python3 date_pe_file.py FILE EPOCH
   python3 date_pe_file.py --checksum FILE

The COFF header's TimeDateStamp becomes EPOCH, as GNU objcopy does by
SOURCE_DATE_EPOCH. lld's /Brepro derives the debug directory's CodeView
GUID and timestamps from the PDB it writes beside, which names the build
folder: they are taken instead from a hash of the file with those fields
blanked, so that the same sources give the same bytes in any folder.
Run on the linked file before its debug information is split off, and
--checksum on the stripped file: the PE checksum, as GNU objcopy writes it,
is what Authenticode signing takes again and scripts/dist_sums.py checks.
"""
import hashlib
import struct
import sys

checksum_only = sys.argv[1] == "--checksum"
path = sys.argv[2] if checksum_only else sys.argv[1]
with open(path, "rb") as f:
    data = bytearray(f.read())
(pe,) = struct.unpack_from("<I", data, 60)
if data[pe : pe + 4] != b"PE\0\0":
    sys.exit(f"{path}: not a PE file")
optional = pe + 24
if checksum_only:
    # The 16-bit one's-complement sum of the file's words, the field itself
    # as zero, plus the file's length.
    struct.pack_into("<I", data, optional + 64, 0)
    padded = data + bytes(len(data) % 2)
    total = sum(struct.unpack_from(f"<{len(padded) // 2}H", padded))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    struct.pack_into("<I", data, optional + 64, total + len(data))
    with open(path, "wb") as f:
        f.write(data)
    sys.exit(0)
epoch = int(sys.argv[2])
struct.pack_into("<I", data, pe + 8, epoch)
sections_count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
magic = struct.unpack_from("<H", data, optional)[0]
directories = optional + (112 if magic == 0x20B else 96)
debug_rva, debug_size = struct.unpack_from("<II", data, directories + 6 * 8)
section_table = optional + optional_size


def file_offset(rva):
    for i in range(sections_count):
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from(
            "<IIII", data, section_table + 40 * i + 8)
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            return raw_pointer + rva - virtual_address
    sys.exit(f"{path}: the debug directory is outside every section")


# (offset, length) of every field /Brepro fills from the PDB.
fields = []
if debug_size:
    start = file_offset(debug_rva)
    for entry in range(start, start + debug_size, 28):
        fields.append((entry + 4, 4))
        entry_type, size, _, pointer = struct.unpack_from("<IIII", data, entry + 12)
        if entry_type == 2 and data[pointer : pointer + 4] == b"RSDS":
            fields.append((pointer + 4, 16))
        elif entry_type == 16:
            fields.append((pointer, size))
for offset, length in fields:
    data[offset : offset + length] = bytes(length)
digest = hashlib.sha256(data).digest() * 2
for offset, length in fields:
    data[offset : offset + length] = digest[:length]
with open(path, "wb") as f:
    f.write(data)
