# Sourced by the cdserve scripts: a server started in the background, and
# the nodes it names for each image.

# Starts cdserve on the images given (options first) and waits for a line
# per image; the server's process id goes to served_pid.
serve() {
    local log=$1 count=0 tries=0 arg option=0
    shift
    # One line for each image; --profile and --damage take a value.
    for arg; do
        if ((option)); then
            option=0
        elif [[ $arg == --profile || $arg == --damage ]]; then
            option=1
        else
            count=$((count + 1))
        fi
    done
    # The file exists before the loop below reads it.
    : >"$log.out"
    cdserve "$@" >"$log.out" 2>"$log.err" &
    served_pid=$!
    while (($(grep -c ' -> ' "$log.out") < count)); do
        kill -0 "$served_pid" 2>/dev/null || break
        ((++tries > 600)) && break
        sleep 0.1
    done
}

# The nodes of an image from cdserve's line: "IMAGE -> /dev/srN /dev/sgM".
nodes_of() {
    grep -F "$2 -> " "$1.out" | awk '{ print $3, $4 }'
}

# "same" when two files hold the same bytes, else their sizes.
same_bytes() {
    cmp "$1" "$2" >/dev/null 2>&1 && echo same || echo "differ ($(wc -c <"$1") and $(wc -c <"$2") bytes)"
}
