#!/usr/bin/env python3
"""Writes a deterministic benchmark archive shaped like a virtio driver disc.

The default archive holds a few thousand members in nested driver folders
(driver/OS/architecture): small text .inf files, binary .sys and .cat files
and large .pdb-like files, several hundred MB uncompressed. The content
compresses, but not trivially: it is drawn from a vocabulary of random
"words" with a skewed distribution, mixed with random bytes and runs of
zeros, so that deflate finds both literals and matches.

    gen_bench_zip.py OUT.zip                      the disc-like archive
    gen_bench_zip.py OUT.zip --scale 0.25         a quarter of it
    gen_bench_zip.py OUT.zip --single-member SIZE one member of SIZE bytes
                                                  (e.g. 1GiB, 1MiB)
    gen_bench_zip.py OUT.zip --small-members N    N deflated members of 1-4 KB
                                                  in nested folders, 50 a folder
    gen_bench_zip.py OUT.zip --small-members N --empty
                                                  the same names, no data
    gen_bench_zip.py OUT.zip --stored-members N --folders F
                                                  N stored 16-byte members in
                                                  F folders of depth 2
                                                  (f0000/l0/m000000.inf ...),
                                                  a folder's members together,
                                                  every tenth an .inf
    gen_bench_zip.py OUT.zip --chains C --depth D --members N --order ORDER
                                                  N stored members at the
                                                  deep ends of C folder
                                                  chains D levels deep (a/a/
                                                  .../a/m00000.sys, b/b/...),
                                                  sorted by name or cyclic:
                                                  member k in chain k mod C
    gen_bench_zip.py OUT.zip --disc-layout --order ORDER
                                                  the names of a driver disc
                                                  (NetKVM/w10/amd64/netkvm.inf
                                                  ..., folder members too),
                                                  small stored data, sorted by
                                                  name or shuffled

The same arguments always give the same bytes.
"""

import argparse
import random
import re
import sys
import zipfile

DRIVERS = ["viostor", "vioscsi", "NetKVM", "Balloon", "vioserial", "viorng", "vioinput",
           "pvpanic", "qemupciserial", "fwcfg", "viofs", "viogpudo", "viomem", "sriov",
           "qxldod", "smbus", "ivshmem", "qemufwcfg", "virtio-win-guest", "vioprot"]
SYSTEMS = ["w7", "w8", "w8.1", "w10", "w11", "2k8", "2k8R2", "2k12", "2k12R2", "2k16",
           "2k19", "2k22", "2k25"]
ARCHS = ["amd64", "x86", "ARM64"]
DATE = (2024, 5, 17, 12, 0, 0)
POOL_SIZE = 4 << 20


def parse_size(text):
    match = re.fullmatch(r"(\d+)\s*([KMG]i?B?)?", text, re.IGNORECASE)
    if not match:
        raise argparse.ArgumentTypeError(f"not a size: {text}")
    unit = (match.group(2) or "").upper()[:1]
    return int(match.group(1)) * {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}[unit]


def make_pool(rng, words, zero_runs):
    """A few MB of content to cut members from."""
    vocabulary = [rng.randbytes(rng.randint(2, 12)) for _ in range(words)]
    weights = [1.0 / (rank + 1) for rank in range(words)]
    parts = []
    size = 0
    while size < POOL_SIZE:
        chunk = b"".join(rng.choices(vocabulary, weights, k=512))
        noise = rng.randbytes(rng.randint(32, 256))
        zeros = bytes(rng.randint(0, 512)) if zero_runs else b""
        parts += [chunk, noise, zeros]
        size += len(chunk) + len(noise) + len(zeros)
    return b"".join(parts)


def cut(rng, pool, size):
    """size bytes made of slices of the pool at random places."""
    parts = []
    left = size
    while left > 0:
        length = min(left, rng.randint(4 << 10, 64 << 10))
        start = rng.randrange(0, len(pool) - length)
        parts.append(pool[start:start + length])
        left -= length
    return b"".join(parts)


def inf_text(rng, driver, system, arch, size):
    lines = [
        "; Sample driver package (benchmark data)",
        "[Version]",
        'Signature="$WINDOWS NT$"',
        "Class=SCSIAdapter",
        "ClassGUID={4D36E97B-E325-11CE-BFC1-08002BE10318}",
        "Provider=%VENDOR%",
        f"DriverVer=05/17/2024,100.{rng.randint(80000, 99999)}.104.26000",
        f"CatalogFile={driver}.cat",
        "",
        "[SourceDisksFiles]",
        f"{driver}.sys = 1,,",
        "",
        f"[Manufacturer]\n%VENDOR%=Standard,NT{arch}.10.0...16299",
    ]
    text = "\r\n".join(lines) + "\r\n"
    while len(text) < size:
        device = rng.randint(0x1000, 0x10ff)
        text += (f'%{driver}.DeviceDesc% = {driver}_Device, PCI\\VEN_1AF4&DEV_{device:04X}'
                 f'&SUBSYS_{rng.randint(0, 0xffff):04X}1AF4&REV_{rng.randint(0, 0xff):02X}\r\n'
                 f'HKR,Parameters,MaxQueue{rng.randint(0, 64)},0x00010001,{rng.randint(0, 4096)}\r\n')
    return text[:size].encode("ascii")


def info(name, method):
    item = zipfile.ZipInfo(name, date_time=DATE)
    item.compress_type = method
    item.external_attr = 0o100644 << 16
    item.create_system = 3
    return item


def folder_info(name):
    item = zipfile.ZipInfo(name, date_time=DATE)
    item.external_attr = (0o40755 << 16) | 0x10
    item.create_system = 3
    return item


def write_disc(out, scale, rng):
    text_pool = make_pool(rng, 3000, zero_runs=False)
    binary_pool = make_pool(rng, 60000, zero_runs=True)
    total = 0
    members = 0
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        archive.comment = b"benchmark archive shaped like a driver disc"
        for driver in DRIVERS:
            archive.writestr(folder_info(f"{driver}/"), b"")
            for system in SYSTEMS:
                archive.writestr(folder_info(f"{driver}/{system}/"), b"")
                for arch in ARCHS:
                    if rng.random() > 0.75:
                        continue
                    base = f"{driver}/{system}/{arch}/"
                    archive.writestr(folder_info(base), b"")
                    files = [
                        (f"{driver}.inf", inf_text(rng, driver, system, arch, rng.randint(2 << 10, 24 << 10))),
                        (f"{driver}.sys", cut(rng, binary_pool, rng.randint(40 << 10, 400 << 10))),
                        (f"{driver}.cat", cut(rng, binary_pool, rng.randint(8 << 10, 16 << 10))),
                        (f"{driver}.pdb", cut(rng, binary_pool, int(rng.randint(128 << 10, 1 << 20) * scale))),
                    ]
                    if rng.random() < 0.5:
                        files.append(("README.txt", cut(rng, text_pool, rng.randint(1 << 10, 8 << 10))))
                    if rng.random() < 0.3:
                        files.append((f"{driver}co.dll", cut(rng, binary_pool, rng.randint(64 << 10, 256 << 10))))
                    for name, data in files:
                        archive.writestr(info(base + name, zipfile.ZIP_DEFLATED), data)
                        total += len(data)
                        members += 1
    return members, total


def write_single(out, size, rng):
    pool = make_pool(rng, 60000, zero_runs=True)
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6,
                         allowZip64=True) as archive:
        archive.writestr(info("big/big.inf", zipfile.ZIP_DEFLATED), b"[Version]\r\n")
        with archive.open(info("big/big.pdb", zipfile.ZIP_DEFLATED), "w", force_zip64=True) as member:
            left = size
            while left > 0:
                chunk = cut(rng, pool, min(left, 8 << 20))
                member.write(chunk)
                left -= len(chunk)
    return 2, size + 11


def small_names(count):
    """count member names, 50 to a folder of three levels, one .inf each."""
    for number in range(count):
        folder, index = divmod(number, 50)
        top, rest = divmod(folder, 40)
        name = "pkg.inf" if index == 0 else f"file{index:02}.{('sys', 'cat', 'dll', 'txt')[index % 4]}"
        yield f"d{top:03}/s{rest // 4}/a{rest % 4}/{name}"


def write_small(out, count, empty, rng):
    pool = make_pool(rng, 3000, zero_runs=False)
    total = 0
    with zipfile.ZipFile(out, "w", allowZip64=True) as archive:
        for name in small_names(count):
            if empty:
                archive.writestr(info(name, zipfile.ZIP_STORED), b"")
                continue
            data = cut(rng, pool, rng.randint(1 << 10, 4 << 10))
            archive.writestr(info(name, zipfile.ZIP_DEFLATED), data)
            total += len(data)
    return count, total


def write_stored(out, count, folders):
    """count stored members of 16 bytes, count / folders to a folder."""
    per_folder = -(-count // folders)
    with zipfile.ZipFile(out, "w") as archive:
        for number in range(count):
            folder, index = divmod(number, per_folder)
            extension = "inf" if number % 10 == 0 else "sys"
            archive.writestr(info(f"f{folder:04}/l0/m{index:06}.{extension}", zipfile.ZIP_STORED),
                             f"member {number:08}\n".encode("ascii"))
    return count, 16 * count


def chain_names(chains, depth, count):
    """count member names going round `chains` folder chains `depth` deep:
    member k at the deep end of chain k mod chains. A level's name is one
    letter, so that 450 levels stay below 1,000 characters."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    if not 1 <= chains <= len(letters):
        sys.exit(f"--chains: 1 to {len(letters)}")
    names = []
    for number in range(count):
        letter = letters[number % chains]
        leaf = "pkg.inf" if number < chains else f"m{number:05}.sys"
        names.append("/".join([letter] * depth + [leaf]))
    return names


def disc_layout_names(rng):
    """The member names of a driver disc, folder members included: a folder
    per driver, operating system and architecture, each with its package
    files."""
    names = []
    for driver in DRIVERS:
        names.append(f"{driver}/")
        for system in SYSTEMS:
            names.append(f"{driver}/{system}/")
            for arch in ARCHS:
                if rng.random() > 0.75:
                    continue
                base = f"{driver}/{system}/{arch}/"
                stem = driver.lower()
                names += [base, base + f"{stem}.inf", base + f"{stem}.sys", base + f"{stem}.cat",
                          base + f"{stem}.pdb"]
                if rng.random() < 0.5:
                    names.append(base + "README.txt")
                if rng.random() < 0.3:
                    names.append(base + f"{stem}co.dll")
    return names


def write_ordered(out, names, order, rng):
    """The members `names` (a trailing '/' marks a folder member), each
    file holding its own name, stored, sorted by name or in the order
    given (cyclic) or shuffled."""
    if order == "sorted":
        names = sorted(names)
    elif order == "shuffled":
        names = list(names)
        rng.shuffle(names)
    files = 0
    total = 0
    with zipfile.ZipFile(out, "w") as archive:
        for name in names:
            if name.endswith("/"):
                archive.writestr(folder_info(name), b"")
                continue
            data = name.encode("ascii") + b"\r\n"
            archive.writestr(info(name, zipfile.ZIP_STORED), data)
            files += 1
            total += len(data)
    return files, total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--scale", type=float, default=1.0, help="size factor of the .pdb files")
    parser.add_argument("--single-member", type=parse_size, metavar="SIZE",
                        help="one large member of SIZE bytes instead of the disc")
    parser.add_argument("--small-members", type=int, metavar="N",
                        help="N small members in nested folders instead of the disc")
    parser.add_argument("--empty", action="store_true", help="small members without data")
    parser.add_argument("--stored-members", type=int, metavar="N",
                        help="N stored members of 16 bytes in folders of depth 2 instead of the disc")
    parser.add_argument("--folders", type=int, default=1, metavar="F",
                        help="the number of folders of the stored members")
    parser.add_argument("--chains", type=int, metavar="C", help="members at the deep ends of C folder chains")
    parser.add_argument("--depth", type=int, default=60, metavar="D", help="the levels of each chain")
    parser.add_argument("--members", type=int, default=1000, metavar="N", help="the members in the chains")
    parser.add_argument("--disc-layout", action="store_true", help="the names of a driver disc, small data")
    parser.add_argument("--order", choices=["sorted", "cyclic", "shuffled"], default="sorted",
                        help="the order of the chain or disc-layout members")
    parser.add_argument("--seed", type=int, default=20240517)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    if args.chains is not None:
        members, total = write_ordered(args.out, chain_names(args.chains, args.depth, args.members), args.order,
                                       rng)
    elif args.disc_layout:
        members, total = write_ordered(args.out, disc_layout_names(rng), args.order, rng)
    elif args.stored_members is not None:
        members, total = write_stored(args.out, args.stored_members, args.folders)
    elif args.small_members is not None:
        members, total = write_small(args.out, args.small_members, args.empty, rng)
    elif args.single_member is not None:
        members, total = write_single(args.out, args.single_member, rng)
    else:
        members, total = write_disc(args.out, args.scale, rng)
    print(f"{args.out}: {members} files, {total / 1e6:.1f} MB uncompressed", file=sys.stderr)


if __name__ == "__main__":
    main()
