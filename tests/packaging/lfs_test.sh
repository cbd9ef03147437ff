#!/usr/bin/env bash
# The carrier's 32-bit programs are built with 64-bit file offsets: none of
# them imports a C library file function of the 32-bit offset kind (open,
# fopen, mmap, stat, ... instead of open64, fopen64, mmap64, stat64, ...).
#   lfs_test.sh PPC_BUILD_DIR
set -uo pipefail
dir=$1
narrow='open openat fopen freopen mmap lseek stat fstat lstat fstatat ftruncate truncate
        posix_fallocate pread pwrite readdir statfs fstatfs fcntl creat'
fail=0
for prog in tanager-lb tanager-drv tanager-sim tanager-simctl; do
    f=$dir/$prog
    [ -f "$f" ] || { echo "FAIL: $f not built"; fail=1; continue; }
    imports=$(readelf --dyn-syms -W "$f" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
    for fn in $narrow; do
        if grep -qxF "$fn" <<<"$imports"; then
            echo "FAIL: $prog imports $fn (32-bit file offsets)"
            fail=1
        fi
    done
done
exit $fail
