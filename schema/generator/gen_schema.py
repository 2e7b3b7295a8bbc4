#!/usr/bin/env python3
"""Generates the element classes and the element factory from the namespace tables.

    gen_schema.py --out DIR TABLE...      write the sources into DIR
    gen_schema.py --list TABLE...         print the names of the files it writes
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import schema_emit  # noqa: E402
import schema_model  # noqa: E402
import schema_tables  # noqa: E402


def load(paths):
    return schema_model.build_model([schema_tables.parse_file(p) for p in sorted(paths)])


def main(argv):
    if len(argv) < 3 or argv[1] not in ('--out', '--list'):
        sys.stderr.write(__doc__)
        return 2
    try:
        if argv[1] == '--list':
            model = load(argv[2:])
            sys.stdout.write(';'.join(schema_emit.output_names(model)))
            return 0
        out_dir, tables = argv[2], argv[3:]
        model = load(tables)
        schema_emit.emit(model, out_dir, tables)
    except schema_tables.TableError as error:
        sys.stderr.write('error: %s\n' % error)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
