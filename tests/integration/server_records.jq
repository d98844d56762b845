# A stand-in server's dump (JSON lines, read with --slurp) with what the server makes up for
# itself replaced, so that two imports of the same data compare equal line for line: every id
# (forty hex digits: containers, records, accounts, series, uploads) by the order in which it
# first appears, and the times in picture addresses by "T".
. as $all
| ([$all[] | .. | strings | scan("[0-9a-f]{40}")]
   | reduce .[] as $h ({}; if has($h) then . else . + {($h): "id\(length + 1)"} end)) as $ids
| $all[]
| walk(if type == "string"
        then gsub("(?<h>[0-9a-f]{40})"; $ids[.h]) | gsub("mtime=[0-9]+"; "mtime=T")
        else . end)
