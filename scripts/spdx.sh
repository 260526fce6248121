#!/usr/bin/env bash
# Puts the licence identifier on the first line of every C++ source and header in the tree that
# lacks it. Safe to run again: files that have it are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

line='// SPDX-License-Identifier: Apache-2.0'
added=0
while IFS= read -r -d '' file; do
  if [ "$(head -n 1 "$file")" != "$line" ]; then
    { printf '%s\n' "$line"; cat "$file"; } > "$file.spdx-tmp"
    chmod --reference="$file" "$file.spdx-tmp"
    mv "$file.spdx-tmp" "$file"
    added=$((added + 1))
  fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
echo "spdx: added the identifier to $added file(s)"
