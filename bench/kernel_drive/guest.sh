# Inside the emulated PC: QEMU's drive holds the image; cdserve serves the
# same image beside it.
iso=$VM_DATA/bench.iso
qemu_sr=$(block_at 1:0:0:0)
cdserve "$iso" >serve.out 2>&1 &
for ((i = 0; i < 600; i++)); do grep -q ' -> ' serve.out && break; sleep 0.1; done
read -r _ _ our_sr our_sg <serve.out
bytes=$(stat -c %s "$iso")

seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
rate() {
    awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f MB/s", b / s / 1e6 }'
}

# Each read once to warm nothing (the page cache is dropped between runs).
for round in 1 2 3; do
    echo 3 >/proc/sys/vm/drop_caches
    q=$(seconds dd if="$qemu_sr" of=/dev/null bs=64k)
    echo 3 >/proc/sys/vm/drop_caches
    o=$(seconds dd if="$our_sr" of=/dev/null bs=64k)
    echo "dd bs=64k, round $round: QEMU's ATAPI drive $q s ($(rate "$bytes" "$q")), cdserve $o s ($(rate "$bytes" "$o"))"
done

# READ CD of 27 sectors of 2448 bytes at a time through sg, across the disc.
sectors=$((bytes / 2048))
count=$((sectors / 27))
start=$EPOCHREALTIME
for ((n = 0; n < count; n++)); do
    lba=$((n * 27))
    sg_raw -r 66096 "$our_sg" be 00 $(printf '%02x %02x %02x %02x' $((lba >> 24 & 255)) $((lba >> 16 & 255)) $((lba >> 8 & 255)) $((lba & 255))) 00 00 1b f8 01 00 >/dev/null 2>&1
done
total=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
echo "READ CD 27 x 2448 through sg (sg_raw, one process each): $count commands in $total s," \
    "$(awk -v t="$total" -v c="$count" 'BEGIN { printf "%.2f ms", t / c * 1000 }') each," \
    "$(rate $((count * 27 * 2448)) "$total")"
pass bench.done
kill -INT "$(cat /proc/$$/task/*/children 2>/dev/null | head -1)" 2>/dev/null || true
