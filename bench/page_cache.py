#!/usr/bin/env python3
"""How a file lies in the page cache, and putting it there in a given form.

  page_cache.py show FILE          how much of FILE is cached, and in what
                                   folios (4 KiB pages or larger ones)
  page_cache.py load FILE large    drop FILE from the cache and read it
                                   back sequentially: the kernel's
                                   read-ahead gives it large folios where
                                   the file system supports them
  page_cache.py load FILE small    drop it and read it back with
                                   POSIX_FADV_RANDOM: no read-ahead, every
                                   page a folio of its own (4 KiB)

Residency comes from mincore(). The folio sizes come from the kernel's page
flags: the file is mapped (copy-on-write, never written), each page's frame
is looked up in /proc/self/pagemap and its flags in /proc/kpageflags, where
a large folio is a compound page (a head page and its tail pages). That
needs root; without it the folios are told as unknown. Only clean pages
can be dropped: the file is synced first.
"""
import ctypes
import mmap
import os
import sys

PAGE = os.sysconf("SC_PAGE_SIZE")
COMPOUND_HEAD, COMPOUND_TAIL = 1 << 15, 1 << 16
libc = ctypes.CDLL(None, use_errno=True)


def resident_pages(fd, size):
    """Pages of the file in the cache (mincore on a mapping of it)."""
    if size == 0:
        return 0
    m = mmap.mmap(fd, size, flags=mmap.MAP_PRIVATE, prot=mmap.PROT_READ | mmap.PROT_WRITE)
    try:
        address = ctypes.addressof(ctypes.c_char.from_buffer(m))
        pages = (size + PAGE - 1) // PAGE
        vec = (ctypes.c_ubyte * pages)()
        libc.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
        if libc.mincore(ctypes.c_void_p(address), ctypes.c_size_t(size), vec) != 0:
            raise OSError(ctypes.get_errno(), "mincore")
        return sum(v & 1 for v in vec)
    finally:
        m.close()


def folio_census(fd, size):
    """{folio size in bytes: bytes of the file in folios of that size}, or
    None without the rights to read page flags. The file must be cached:
    the pages are touched to map them."""
    if size == 0:
        return {}
    try:
        pagemap = open("/proc/self/pagemap", "rb")
        kpageflags = open("/proc/kpageflags", "rb")
    except OSError:
        return None
    m = mmap.mmap(fd, size, flags=mmap.MAP_PRIVATE, prot=mmap.PROT_READ | mmap.PROT_WRITE)
    census = {}
    try:
        address = ctypes.addressof(ctypes.c_char.from_buffer(m))
        pages = (size + PAGE - 1) // PAGE
        for i in range(pages):
            m[i * PAGE]  # read-only touch: maps the cached page
        pagemap.seek(address // PAGE * 8)
        entries = pagemap.read(pages * 8)
        frames = [int.from_bytes(entries[i * 8:i * 8 + 8], "little") for i in range(pages)]
        if any(f & (1 << 63) and (f & ((1 << 55) - 1)) == 0 for f in frames):
            return None  # frame numbers hidden: not root
        run = 0
        for f in frames:
            if not f & (1 << 63):
                continue
            kpageflags.seek((f & ((1 << 55) - 1)) * 8)
            flags = int.from_bytes(kpageflags.read(8), "little")
            if flags & COMPOUND_TAIL:
                run += 1
                continue
            if run:
                census[run * PAGE] = census.get(run * PAGE, 0) + run * PAGE
            run = 1
        if run:
            census[run * PAGE] = census.get(run * PAGE, 0) + run * PAGE
    finally:
        m.close()
        pagemap.close()
        kpageflags.close()
    return census


def size_text(n):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= scale and n % scale == 0:
            return f"{n // scale} {unit}"
    return f"{n} B"


def describe(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        size = os.fstat(fd).st_size
        pages = (size + PAGE - 1) // PAGE
        cached = resident_pages(fd, size)
        text = f"{cached * 100 // max(pages, 1)}% cached"
        if cached == pages:
            census = folio_census(fd, size)
            if census is None:
                text += ", folio sizes unknown (run as root to read the page flags)"
            else:
                small = census.get(PAGE, 0)
                large = {k: v for k, v in census.items() if k > PAGE}
                text += f", {small * 100 // max(size, 1)}% in 4 KiB pages"
                if large:
                    # the file's share in each folio size, largest first
                    shares = ", ".join(f"{size_text(k)} {v * 100 / size:.0f}%"
                                       for k, v in sorted(large.items(), reverse=True) if v * 100 >= size)
                    text += f", large folios: {shares or 'under 1%'}"
        return text
    finally:
        os.close(fd)


def load(path, form):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_RANDOM if form == "small" else os.POSIX_FADV_NORMAL)
        while os.read(fd, 256 * 1024):
            pass
    finally:
        os.close(fd)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "show":
        print(describe(sys.argv[2]))
    elif len(sys.argv) == 4 and sys.argv[1] == "load" and sys.argv[3] in ("large", "small"):
        load(sys.argv[2], sys.argv[3])
        print(describe(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
