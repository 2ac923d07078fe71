#!/usr/bin/env bash
# Removes every install of torgen and nivor that scripts/start.sh made: in ~/.local,
# in /usr/local and in every PREFIX that start.sh was given from this clone, each as
# listed in PREFIX/share/torgen/install_manifest.txt, which start.sh keeps there;
# then the directories of the documentation, when empty. Through sudo where only
# root may write.
#
#   /path/to/clone/scripts/uninstall.sh          (PREFIX=DIR: that install only)
#
# A NIVOR.EXE link that start.sh made in a set directory is left; without nivor it
# points to nothing, and `rm NIVOR.EXE` removes it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
noted=$here/build/release/prefixes

prefixes=()
if [[ -n ${PREFIX:-} ]]; then
  prefixes=("$PREFIX")
else
  prefixes=("$HOME/.local" /usr/local)
  [[ -f $noted ]] && mapfile -t -O 2 prefixes < "$noted"
fi

status=0
removed=0
declare -A seen=()
for prefix in "${prefixes[@]}"; do
  [[ -n $prefix && -z ${seen[$prefix]:-} ]] || continue
  seen[$prefix]=1
  manifest=$prefix/share/torgen/install_manifest.txt
  [[ -f $manifest ]] || continue
  # Only files under the prefix are removed, whatever the list says.
  files=()
  while IFS= read -r file || [[ -n $file ]]; do
    [[ $file == "$prefix"/* ]] && files+=("$file")
  done < "$manifest"
  as_root=()
  if [[ ! -w $prefix/share/torgen ]]; then
    if [[ $(id -u) -ne 0 ]] && ! command -v sudo >/dev/null; then
      echo "uninstall.sh: only root may remove torgen from $prefix. As root, run:" >&2
      printf -v line '%q ' env PREFIX="$prefix" "$0"
      echo "  ${line% }" >&2
      status=1
      continue
    fi
    as_root=(sudo -p "[sudo] password for %u, to remove torgen from $prefix: ")
  fi
  echo "uninstall.sh: removing torgen and nivor from $prefix (${#files[@]} files)" >&2
  if ! "${as_root[@]}" rm -f -- "${files[@]}" "$manifest"; then
    status=1
    continue
  fi
  for dir in share/doc/torgen/docs/screenshots share/doc/torgen/docs share/doc/torgen share/torgen; do
    "${as_root[@]}" rmdir -- "$prefix/$dir" 2>/dev/null || true
  done
  removed=$((removed + 1))
done
if [[ -f $noted ]]; then
  # The prefixes whose install is gone are forgotten.
  kept=()
  while IFS= read -r prefix || [[ -n $prefix ]]; do
    [[ -f $prefix/share/torgen/install_manifest.txt ]] && kept+=("$prefix")
  done < "$noted"
  if ((${#kept[@]})); then printf '%s\n' "${kept[@]}" > "$noted"; else rm -f "$noted"; fi
fi
((removed)) || echo "uninstall.sh: no install of torgen made by start.sh was found" >&2
exit $status
