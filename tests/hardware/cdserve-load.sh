# cdserve under load in the emulated PC: four images served by one server,
# eight programs reading them at once for a while (dd buffered and direct,
# cdparanoia, rawgrab, sg_raw and sg_dd), every byte compared with the
# image; the server's memory and open files the same at the end as at the
# start.
discs=$VM_DATA/discs
iso=$VM_DATA/demo.iso
# How long the readers run: 90 s, or what the kernel command line's
# cdkit_soak= says (cmake -DCDKIT_SOAK_SECONDS=600 for a soak of ten minutes).
soak=$(sed -n 's/.*cdkit_soak=\([0-9][0-9]*\).*/\1/p' /proc/cmdline)
soak=${soak:-90}

. "$VM_DATA/cdserve-serve.sh"

# The server's resident memory: all of it, its own (heap and stacks), and
# the pages of the rings and data areas that the kernel lends it (they show
# as file and shared pages), which grow with the commands in flight, up to
# what the kernel gives.
vm_rss() { awk '/^(VmRSS|RssAnon|RssFile|RssShmem):/ { printf "%s ", $2 }' "/proc/$1/status"; }
fds() { ls "/proc/$1/fd" | wc -l; }

# Two data discs of different random bytes after the demo disc's file
# system, and an audio disc of random samples.
{ cat "$iso"; head -c $((12 * 1048576)) /dev/urandom; } >one.iso
{ cat "$iso"; head -c $((12 * 1048576)) /dev/urandom; } >two.iso
head -c $((2352 * 3000)) /dev/urandom >audio.bin
printf 'FILE "audio.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >audio.cue

serve load one.iso two.iso audio.cue "$discs/disc.cue"
expect_equal cdserve-load.four-drives 4 "$(grep -c ' -> /dev/sr[0-9]* /dev/sg[0-9]*$' load.out)"
read -r one_sr one_sg <<<"$(nodes_of load one.iso)"
read -r two_sr two_sg <<<"$(nodes_of load two.iso)"
read -r audio_sr _ <<<"$(nodes_of load audio.cue)"
# Adding each LUN raised an attention on the ones before it; the server took
# them before it named the nodes, so the first command a program sends is
# answered.
expect cdserve-load.no-attention-left --status 0 -- sg_turs "$one_sg"
read -r mixed_sr mixed_sg <<<"$(nodes_of load "$discs/disc.cue")"
[[ -n $one_sr && -n $two_sr && -n $audio_sr && -n $mixed_sr ]] || {
    fail cdserve-load.served "$(cat load.err)"
    exit 1
}
dd if=one.iso of=one.head bs=1M count=4 2>/dev/null
dd if=two.iso of=two.head bs=1M count=2 2>/dev/null

# reader NAME COMMAND...: runs COMMAND (a shell function that prints "same"
# when what it read equals the image) over and over until the soak ends;
# NAME.passes and NAME.bad count the rounds.
reader() {
    local name=$1 result
    shift
    : >"$name.passes"
    : >"$name.bad"
    while ((SECONDS < end)); do
        result=$("$@" 2>>"$name.err")
        if [[ $result == same ]]; then
            echo >>"$name.passes"
        else
            echo "$result" >>"$name.bad"
        fi
    done
}

compare_to() { cmp - "$1" >/dev/null 2>&1 && echo same || echo differ; }
dd_buffered() { dd if="$one_sr" bs=64k 2>/dev/null | compare_to one.iso; }
dd_direct() { dd if="$two_sr" bs=1M iflag=direct 2>/dev/null | compare_to two.iso; }
dd_small() { dd if="$one_sr" bs=2k count=2048 iflag=direct 2>/dev/null | compare_to one.head; }
dd_mixed() { dd if="$mixed_sr" bs=2k count=40 iflag=direct 2>/dev/null | compare_to "$discs/track01.data"; }
sg_dd_two() {
    sg_dd if="$two_sg" of=two.sg bs=2048 bpt=16 count=1024 >/dev/null 2>&1
    compare_to two.head <two.sg
}
paranoia() {
    rm -f para.wav
    cdparanoia -q -d "$audio_sr" 1 para.wav >/dev/null 2>&1
    tail -c +45 para.wav | compare_to audio.bin
}
grab() {
    mkdir -p grab && cd grab || return
    rm -f sector.dat sector.sub
    rawgrab "$mixed_sr" >/dev/null 2>&1
    cmp sector.dat "$discs/first150.dat" >/dev/null 2>&1 &&
        cmp sector.sub "$discs/first150.sub" >/dev/null 2>&1 && echo same || echo differ
    cd ..
}
# READ (10) of one block at a random LBA of the second disc.
sg_raw_random() {
    local lba=$((RANDOM % 1024))
    sg_raw -o raw.block -r 2048 "$two_sg" 28 00 00 00 $(printf '%02x %02x' $((lba >> 8)) $((lba & 255))) \
        00 00 01 00 >/dev/null 2>&1
    dd if=two.iso bs=2048 skip="$lba" count=1 2>/dev/null | compare_to raw.block
}

rss_start=$(vm_rss "$served_pid")
fds_start=$(fds "$served_pid")
end=$((SECONDS + soak))
pids=()
for r in dd_buffered dd_direct dd_small dd_mixed sg_dd_two paranoia grab sg_raw_random; do
    if [[ $r == paranoia ]] && ! command -v cdparanoia >/dev/null; then
        skip cdserve-load.cdparanoia "cdparanoia is not installed on the host"
        continue
    fi
    reader "$r" "$r" &
    pids+=($!)
done
# Halfway, the server's memory once more: what the readers need by then is
# all it should ever need.
sleep $((soak / 2))
rss_middle=$(vm_rss "$served_pid")
wait "${pids[@]}"
rss_end=$(vm_rss "$served_pid")
fds_end=$(fds "$served_pid")
note "soak of $soak s with ${#pids[@]} readers on 4 drives"
for r in dd_buffered dd_direct dd_small dd_mixed sg_dd_two paranoia grab sg_raw_random; do
    [[ -e $r.passes ]] || continue
    passes=$(wc -l <"$r.passes")
    bad=$(wc -l <"$r.bad")
    note "$r: $passes rounds equal to the image, $bad not"
    expect_equal "cdserve-load.$r-reads-the-image" "at least one round, none bad" \
        "$( ((passes > 0 && bad == 0)) && echo "at least one round, none bad" || echo "$passes good, $bad bad: $(sort "$r.bad" | uniq -c | head -3 | paste -sd' ')")"
done
read -r all_start own_start file_start shared_start <<<"$rss_start"
read -r all_middle own_middle file_middle shared_middle <<<"$rss_middle"
read -r all_end own_end file_end shared_end <<<"$rss_end"
note "cdserve VmRSS $all_start, $all_middle, $all_end kB (start, halfway, end); of it its own" \
    "(RssAnon) $own_start, $own_middle, $own_end kB; lent by the kernel (RssFile, RssShmem)" \
    "$file_start+$shared_start, $file_middle+$shared_middle, $file_end+$shared_end kB; fds $fds_start, $fds_end"
expect_equal cdserve-load.own-memory-flat flat \
    "$( ((own_end - own_middle <= 256)) && echo flat || echo "grew by $((own_end - own_middle)) kB in the second half")"
expect_equal cdserve-load.fds-flat "$fds_start" "$fds_end"
check cdserve-load.server-alive kill -0 "$served_pid"
kill -TERM "$served_pid"
wait "$served_pid"
expect_equal cdserve-load.server-ends 0 "$?"
expect_equal cdserve-load.nothing-left "" "$(ls /sys/kernel/config/target/core 2>/dev/null | grep '^user_')"
expect cdserve-load.no-hung-task --no-match 'blocked for more than' -- dmesg
