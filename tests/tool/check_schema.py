#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Checks documents against their definitions in the schema file:
#   check_schema.py SCHEMA DOCUMENTS
# DOCUMENTS is a JSON list of {"what", "def", "doc"}; each "doc" must fit
# "#/$defs/<def>". Prints each misfit and exits 1 when there is one.
import json
import sys

import jsonschema


def main():
    if len(sys.argv) != 3:
        print("usage: check_schema.py SCHEMA DOCUMENTS", file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        documents = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    misfits = 0
    for item in documents:
        if item["def"] not in schema.get("$defs", {}):
            print(f"{item['what']}: no definition '{item['def']}' in the schema")
            misfits += 1
            continue
        sub = dict(schema)
        sub["$ref"] = "#/$defs/" + item["def"]
        for error in validator_class(sub).iter_errors(item["doc"]):
            path = "/".join(str(p) for p in error.absolute_path)
            print(f"{item['what']} ({item['def']}) at /{path}: {error.message[:300]}")
            misfits += 1
    if misfits:
        print(f"{misfits} misfits in {len(documents)} documents")
        return 1
    print(f"{len(documents)} documents fit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
