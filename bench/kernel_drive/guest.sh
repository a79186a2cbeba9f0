# Inside the emulated PC: QEMU's drive holds the image; cdserve serves the
# same image beside it (and other builds of cdserve where given, as
# cdserve-LABEL). Nothing is timed until both drives read back the image's
# bytes; a timed read that ends early or fails voids the figures.
iso=$VM_DATA/bench.iso
bytes=$(stat -c %s "$iso")
mib=$((bytes / 1048576))
qemu_sr=$(block_at 1:0:0:0)
figures=figures.txt
: >"$figures"
broken=0

# cdserve_start PROGRAM: serves the image; sets our_sr, our_sg and our_pid,
# or fails.
cdserve_start() {
    "$1" "$iso" >serve.out 2>serve.err &
    our_pid=$!
    for ((i = 0; i < 600; i++)); do
        grep -q ' -> ' serve.out && break
        kill -0 "$our_pid" 2>/dev/null || break
        sleep 0.1
    done
    read -r _ _ our_sr our_sg <serve.out
    [[ -n $our_sr ]]
}
cdserve_stop() {
    kill -INT "$our_pid"
    wait "$our_pid"
}

# The whole drive, compared with the image.
verify() {
    local name=$1 device=$2
    echo 3 >/proc/sys/vm/drop_caches
    if dd if="$device" bs=1M 2>/dev/null | cmp - "$iso" >/dev/null 2>&1; then
        pass "bench.$name-reads-the-image"
    else
        fail "bench.$name-reads-the-image" "$device does not read back as $iso"
        broken=1
    fi
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# timed DEVICE BS: one read of the whole drive, caches dropped; prints the
# seconds, or fails when dd did not read every byte.
timed() {
    local start status
    echo 3 >/proc/sys/vm/drop_caches
    start=$EPOCHREALTIME
    dd if="$1" of=/dev/null bs="$2" 2>dd.err
    status=$?
    if ((status != 0)) || ! grep -q "^$bytes bytes" dd.err; then
        fail "bench.read-$1-$2" "dd status $status: $(tail -n 1 dd.err)"
        broken=1
    fi
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}

# measure NAME DEVICE READ_AHEAD_KB [SERVER_PID]: best of two at 64 KiB and
# at 1 MiB, with the server's CPU time per MiB read.
measure() {
    local name=$1 device=$2 ra=$3 pid=${4:-} bs t best cpu
    echo "$ra" >"/sys/block/${device#/dev/}/queue/read_ahead_kb"
    for bs in 64k 1M; do
        best="" cpu=""
        for round in 1 2; do
            [[ -n $pid ]] && cpu=$(ticks "$pid")
            t=$(timed "$device" "$bs")
            [[ -n $pid ]] && cpu=$(($(ticks "$pid") - cpu))
            [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }' && best=$t best_cpu=$cpu
        done
        printf '%-34s ra %5s KiB  bs %-3s  %6.2f s  %6.1f MB/s%s\n' "$name" "$ra" "$bs" "$best" \
            "$(awk -v b="$bytes" -v s="$best" 'BEGIN { print b / s / 1e6 }')" \
            "$([[ -n $pid ]] && awk -v c="$best_cpu" -v m="$mib" 'BEGIN { printf "  server CPU %.2f ms/MiB", c * 10 / m }')" \
            >>"$figures"
    done
}

# per_command NAME: READ (10) of one block at a time through sg, in one
# process, then rawgrab (a process of its own, startup included).
per_command() {
    local start status t
    start=$EPOCHREALTIME
    sg_dd if="$our_sg" of=/dev/null bs=2048 bpt=1 count=2000 >/dev/null 2>&1
    status=$?
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if ((status != 0)); then
        fail "bench.sg_dd-$1" "sg_dd ended with $status"
        broken=1
    fi
    echo "$1: sg_dd 2000 READ (10) of one block in $t s, $(awk -v t="$t" 'BEGIN { printf "%.3f ms", t / 2 }') each" >>"$figures"
    # rawgrab sends a TEST UNIT READY and a READ CD MSF of one 2448-byte
    # sector for each of its 150 sectors.
    mkdir -p grab && cd grab
    start=$EPOCHREALTIME
    rawgrab "$our_sr" >/dev/null 2>&1
    status=$?
    t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    cd ..
    if ((status != 0)); then
        fail "bench.rawgrab-$1" "rawgrab ended with $status"
        broken=1
    fi
    echo "$1: rawgrab 300 commands in $t s, $(awk -v t="$t" 'BEGIN { printf "%.2f ms", t / 300 * 1000 }') each" >>"$figures"
}

# peers: cdrdao's raw read with subchannel of a 32 MiB data disc, and
# cdparanoia of an audio disc of 10,000 sectors, both served by one more
# cdserve; each with the seconds, the rate and the server's CPU time.
peers() {
    local start t cpu pid sg sr status
    head -c $((32 * 1048576)) "$iso" >small.iso
    head -c $((2352 * 10000)) /dev/urandom >audio.bin
    printf 'FILE "audio.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >audio.cue
    cdserve small.iso audio.cue >peers.out 2>peers.err &
    pid=$!
    for ((i = 0; i < 600; i++)); do
        (($(grep -c ' -> ' peers.out) == 2)) && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    read -r _ _ _ sg <<<"$(grep '^small.iso ' peers.out)"
    read -r _ _ sr _ <<<"$(grep '^audio.cue ' peers.out)"
    if [[ -z $sg || -z $sr ]]; then
        fail bench.peers-attached "$(cat peers.err)"
        broken=1
        return
    fi
    if command -v cdrdao >/dev/null; then
        echo 3 >/proc/sys/vm/drop_caches
        cpu=$(ticks "$pid")
        start=$EPOCHREALTIME
        cdrdao read-cd --device "$sg" --read-raw --read-subchan rw_raw --datafile raw.bin raw.toc \
            >cdrdao.out 2>&1
        status=$?
        t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
        cpu=$(($(ticks "$pid") - cpu))
        # 16,384 sectors of 2,352 bytes and 96 of subchannel.
        if ((status != 0)) || (($(stat -c %s raw.bin) != 16384 * 2448)); then
            fail bench.cdrdao "cdrdao ended with $status: $(grep -m 3 -i 'error' cdrdao.out | paste -sd' ')"
            dmesg | tail -n 5
            broken=1
        fi
        echo "cdserve: cdrdao read-cd --read-raw --read-subchan rw_raw, 16384 sectors in $t s" \
            "($(awk -v t="$t" 'BEGIN { printf "%.1f", 16384 * 2448 / t / 1e6 }') MB/s)," \
            "server CPU $(awk -v c="$cpu" 'BEGIN { printf "%.2f", c * 10 * 1048576 / (16384 * 2448) }') ms/MiB" \
            >>"$figures"
        rm -f raw.bin
    fi
    if command -v cdparanoia >/dev/null; then
        echo 3 >/proc/sys/vm/drop_caches
        cpu=$(ticks "$pid")
        start=$EPOCHREALTIME
        cdparanoia -q -d "$sr" 1 audio.wav >paranoia.out 2>&1
        status=$?
        t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
        cpu=$(($(ticks "$pid") - cpu))
        # A WAVE header of 44 bytes, then the samples as stored.
        if ((status != 0)) || ! tail -c +45 audio.wav | cmp -s - audio.bin; then
            fail bench.cdparanoia "cdparanoia ended with $status or read other samples: $(tail -n 1 paranoia.out)"
            broken=1
        fi
        echo "cdserve: cdparanoia of 10000 audio sectors in $t s" \
            "($(awk -v t="$t" 'BEGIN { printf "%.1f", 10000 / 75 / t }')x)," \
            "server CPU $(awk -v c="$cpu" 'BEGIN { printf "%.2f", c * 10 * 1048576 / (10000 * 2352) }') ms/MiB" \
            >>"$figures"
        rm -f audio.wav
    fi
    kill -INT "$pid"
    wait "$pid"
}

# paired BS: five rounds of one read from QEMU's drive then one from cdserve,
# each drive at its own read-ahead (QEMU's the kernel's 128 KiB, cdserve's
# what it set), so that what else the machine does weighs on both alike;
# the median of the rounds' ratios, and each drive's median rate.
paired() {
    local bs=$1 round tq tc
    echo 128 >"/sys/block/${qemu_sr#/dev/}/queue/read_ahead_kb"
    : >pairs.txt
    for round in 1 2 3 4 5; do
        tq=$(timed "$qemu_sr" "$bs")
        tc=$(timed "$our_sr" "$bs")
        echo "$tq $tc" >>pairs.txt
    done
    sort -n -k1,1 pairs.txt | awk -v b="$bytes" 'NR == 3 { q = b / $1 / 1e6 } END { print q }' >q.txt
    sort -n -k2,2 pairs.txt | awk -v b="$bytes" 'NR == 3 { c = b / $2 / 1e6 } END { print c }' >c.txt
    awk '{ print $1 / $2 }' pairs.txt | sort -n | awk -v bs="$bs" -v q="$(cat q.txt)" -v c="$(cat c.txt)" \
        'NR == 3 { printf "cdserve / QEMU at bs %s, five rounds in turn: median ratio %.2f (medians %.1f / %.1f MB/s)\n", bs, $1, c, q }'
}

note "image: $mib MiB; QEMU's drive $qemu_sr"
verify qemu "$qemu_sr"

# Other builds of the server, each as cdserve-LABEL, with their own
# defaults and at this build's read-ahead.
for other in "$VM_DATA"/cdserve-*; do
    [[ -x $other ]] || continue
    label=${other##*/cdserve-}
    if cdserve_start "$other"; then
        verify "cdserve-$label" "$our_sr"
        if ((!broken)); then
            measure "cdserve $label (its defaults)" "$our_sr" \
                "$(cat "/sys/block/${our_sr#/dev/}/queue/read_ahead_kb")" "$our_pid"
            measure "cdserve $label" "$our_sr" 4096 "$our_pid"
            per_command "cdserve $label"
        fi
        cdserve_stop
    else
        fail "bench.cdserve-$label-attached" "$(cat serve.err)"
        broken=1
    fi
done

if ! cdserve_start cdserve; then
    fail bench.cdserve-attached "$(cat serve.err)"
    exit 1
fi
pass bench.cdserve-attached
ra=$(cat "/sys/block/${our_sr#/dev/}/queue/read_ahead_kb")
note "cdserve $our_sr $our_sg, read-ahead set to $ra KiB"
verify cdserve "$our_sr"
((broken)) && exit 1

measure "QEMU's ATAPI drive" "$qemu_sr" 128
measure "QEMU's ATAPI drive" "$qemu_sr" 4096
measure "cdserve" "$our_sr" 128 "$our_pid"
measure "cdserve" "$our_sr" 1024 "$our_pid"
measure "cdserve" "$our_sr" 4096 "$our_pid"
measure "cdserve" "$our_sr" 16384 "$our_pid"
measure "QEMU's ATAPI drive" "$qemu_sr" 128

per_command cdserve
echo "$ra" >"/sys/block/${our_sr#/dev/}/queue/read_ahead_kb"
paired 64k >>"$figures"
paired 1M >>"$figures"
cdserve_stop
peers

if ((broken)); then
    fail bench.figures "a read failed or came back short: no figures"
    exit 1
fi
cat "$figures"
pass bench.done
