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

# Raw sectors with their subchannel, 2448 bytes each, read by a real client
# in one process: cdrdao read-cd.
if command -v cdrdao >/dev/null; then
    t=$(seconds cdrdao read-cd --device "$our_sg" --read-raw --read-subchan rw_raw --datafile raw.bin raw.toc)
    sectors=$(($(stat -c %s raw.bin) / 2448))
    echo "cdrdao read-cd --read-raw --read-subchan rw_raw from cdserve: $sectors sectors of 2448 bytes in $t s ($(rate $((sectors * 2448)) "$t"))"
fi
# The time per command: rawgrab sends a TEST UNIT READY and a READ CD MSF of
# one 2448-byte sector for each of its 150 sectors.
mkdir -p grab && cd grab
t=$(seconds rawgrab "$our_sr")
cd ..
echo "rawgrab from cdserve: 300 commands in $t s, $(awk -v t="$t" 'BEGIN { printf "%.2f ms", t / 300 * 1000 }') each"
pass bench.done
