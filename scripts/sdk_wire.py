"""The online SDK's tagged values as lkByteBuffer writes them (little-endian),
and the seed writer the SDK corpus scripts share."""
import os
import struct


def u8(v): return bytes([3, v])
def u16(v): return bytes([6]) + struct.pack('<H', v)
def u32(v): return bytes([8]) + struct.pack('<I', v)
def i32(v): return bytes([7]) + struct.pack('<i', v)
def u64(v): return bytes([10]) + struct.pack('<Q', v)
def i64(v): return bytes([9]) + struct.pack('<q', v)
def boolean(v): return bytes([1, 1 if v else 0])
def text(s): return bytes([16]) + s.encode() + b'\0'
def blob(b): return bytes([19]) + u32(len(b)) + b
NAN = bytes([20])


def write_seeds(corpus, seeds, argv):
    """Writes each seed to argv[1], or else to fuzz/corpus/<corpus>."""
    out = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'fuzz', 'corpus', corpus)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
