#!/bin/sh
# The house's layers, checked from the sources: every include from one
# folder to another points down the layers, and no two units (a .h with its
# .cpp) include each other, directly or round a circle. Prints each fault and
# exits 1 when there is any.
#
# layers.sh [SOURCE_DIR]
set -eu
cd "${1:-$(dirname "$0")/../..}"

# Bottom up. Tests, fuzz targets and benchmarks sit on top of all of them.
layers="common cd scsi platform ecc transport aspi vdrive host tools"

find $layers -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
    grep -o '^#include "[^"]*"' "$file" | sed 's/^#include "\(.*\)"$/\1/' |
        while read -r included; do echo "$file $included"; done
done | awk -v layers="$layers" '
    BEGIN {
        n = split(layers, names, " ")
        for (i = 1; i <= n; i++) rank[names[i]] = i
    }
    function folder(path) { sub(/\/.*/, "", path); return path }
    function unit(path) { sub(/\.(h|cpp)$/, "", path); return path }
    {
        from = $1; to = $2
        if (!(folder(to) in rank)) next
        if (rank[folder(to)] > rank[folder(from)]) {
            print "up the layers: " from " includes " to
            faults++
        }
        a = unit(from); b = unit(to)
        if (a != b && !((a, b) in edge)) {
            edge[a, b] = 1
            next_of[a] = next_of[a] " " b
            units[a] = units[b] = 1
        }
    }
    # Depth-first search; a unit met again while still on the path closes a circle.
    function visit(u,    list, k, i, v, circle) {
        state[u] = 1
        path[++depth] = u
        k = split(next_of[u], list, " ")
        for (i = 1; i <= k; i++) {
            v = list[i]
            if (state[v] == 1) {
                circle = v
                for (j = depth; j >= 1 && path[j] != v; j--) circle = path[j] " -> " circle
                print "units in a circle: " v " -> " circle
                faults++
            } else if (state[v] == 0) {
                visit(v)
            }
        }
        depth--
        state[u] = 2
    }
    END {
        for (u in units) if (state[u] == 0) visit(u)
        exit faults > 0
    }'
