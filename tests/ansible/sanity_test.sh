#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The collection's offline sanity checks: ansible-test's tests that need no download (those that build
# a virtual environment fetch pip, which a build machine without a network cannot), and ansible-doc on
# each module, which parses its documentation. Run on a copy, so the checkout gets no tests/output.
#   sanity_test.sh COLLECTIONS_DIR
set -euo pipefail
if ! command -v ansible-test >/dev/null; then
  echo "ansible-test is not installed (Debian package ansible-core): skipped"
  exit 77
fi
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ansible_collections/uvctorvel"
cp -r "$source_root/ansible_collections/uvctorvel/cards" "$work/ansible_collections/uvctorvel/"
cd "$work/ansible_collections/uvctorvel/cards"
python=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
tests=(action-plugin-docs compile empty-init future-import-boilerplate line-endings metaclass-boilerplate
  no-assert no-get-exception no-smart-quotes replace-urlopen shebang symlinks use-argspec-type-path use-compat-six)
ansible-test sanity --python "$python" "${tests[@]/#/--test=}"
for module in card card_info; do
  ANSIBLE_COLLECTIONS_PATH=$work ansible-doc "uvctorvel.cards.$module" >/dev/null
done
echo "sanity: ${#tests[@]} ansible-test checks and the modules' documentation pass"
