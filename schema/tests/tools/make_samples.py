#!/usr/bin/env python3
"""Writes the sample documents of schema/tests/data from the namespace tables.

For each document root of the tables one XML document that holds every class
reachable from the root once, each element with every attribute of its table
set to a typical text of the attribute's type, and simple content where the
class has it. Classes that no root reaches are gathered in one extra document
under base:ChunkRoot, which accepts any element.

    make_samples.py OUT_DIR
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'generator'))

import schema_model  # noqa: E402
import schema_tables  # noqa: E402

TEXTS = {
    1: '3/12:4711', 3: 'free text', 4: 'V01.02.03', 5: 'Txt1_2', 6: '-5', 7: '200', 8: '-300', 9: '60000',
    10: '-70000', 11: '4000000000', 12: '-5000000000', 13: '9000000000000000000', 14: '1.5', 15: '2.25',
    16: 'true', 17: '2012-04-03 14:05:06.500000000 +00:00 !L !F !N acc=10', 18: 'AQID', 19: '0a0b0c',
    20: 'LLN0.Mod.stVal', 21: 'V01.02.03.004', 22: '12.5',
}
NS_URI = 'http://www.example.com/energy/2009/09/korvelan5/'
SCL_URI = 'http://www.iec.ch/61850/2003/SCL'


def escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')


def value_text(node, attr, counter):
    # The Dcl header holds the document language in 7 characters and its
    # version, so roots carry the library's own values.
    if attr.name == 'xmlLanguage':
        return 'DCL'
    if attr.name == 'xmlLanguageVersion':
        return 'V01.01.00'
    if attr.type == 2:
        counter[0] += 1
        return '%s_%d' % (attr.name.split(':')[-1], counter[0])
    return TEXTS[attr.type]


def element_name(node):
    return node.local_name if node.prefix == 'scl' else node.element


def prefixes_of(node):
    found = set()
    if node.prefix != 'scl':
        found.add(node.prefix)
    for a in node.attribute_list():
        if ':' in a.name and not a.name.startswith('xsi:'):
            found.add(a.name.split(':')[0])
    return found


class Writer:
    def __init__(self, model):
        self.model = model
        self.used = set()
        self.counter = [0]

    def element(self, node, depth, visited, lines, prefixes):
        visited.add(node.class_name)
        self.used.add(node.class_name)
        prefixes |= prefixes_of(node)
        attrs = ''.join(' %s="%s"' % (a.name, escape(value_text(node, a, self.counter)))
                        for a in node.attribute_list() if a.name != 'xsi:type')
        kids = []
        for child in node.child_list():
            target = self.model.by_class_name.get(child.class_name)
            if target is None or target.class_name in visited:
                continue
            self.element(target, depth + 1, visited, kids, prefixes)
        pad = '  ' * depth
        name = element_name(node)
        content = ''
        if node.content:
            fake = schema_model.Attribute(None, 0, 'text', 0, node.content, False, False, False)
            content = escape(value_text(node, fake, self.counter))
        if kids:
            lines.append('%s<%s%s>%s' % (pad, name, attrs, content))
            lines.extend(kids)
            lines.append('%s</%s>' % (pad, name))
        elif content:
            lines.append('%s<%s%s>%s</%s>' % (pad, name, attrs, content, name))
        else:
            lines.append('%s<%s%s/>' % (pad, name, attrs))

    def document(self, roots):
        lines, prefixes, visited = [], set(), set()
        if len(roots) == 1:
            self.element(roots[0], 0, visited, lines, prefixes)
        else:
            chunk = self.model.by_class_name['CBaseChunkRoot']
            visited.add(chunk.class_name)
            prefixes.add('base')
            inner = []
            for node in roots:
                self.element(node, 1, visited, inner, prefixes)
            lines = ['<base:ChunkRoot xmlLanguage="DCL" xmlLanguageVersion="V01.01.00">'] + inner + ['</base:ChunkRoot>']
        decl = ' xmlns="%s"' % SCL_URI + ''.join(' xmlns:%s="%s%s"' % (p, NS_URI, p.upper()) for p in sorted(prefixes))
        first = lines[0]
        cut = first.index(' ') if ' ' in first else (first.index('/>') if first.endswith('/>') else first.index('>'))
        lines[0] = first[:cut] + decl + first[cut:]
        return '<?xml version="1.0" encoding="UTF-8"?>\n' + '\n'.join(lines) + '\n'


def main(out_dir):
    tables_dir = os.path.join(HERE, '..', '..', 'tables')
    tables = sorted(os.path.join(tables_dir, f) for f in os.listdir(tables_dir) if f.endswith('.tbl'))
    model = schema_model.build_model([schema_tables.parse_file(t) for t in tables])
    writer = Writer(model)
    roots = [c for c in model.element_classes() if c.root and c.prefix != 'scl']
    os.makedirs(out_dir, exist_ok=True)
    for root in roots:
        name = 'sample_%s_%s.xml' % (root.prefix, root.local_name)
        with open(os.path.join(out_dir, name), 'w', encoding='utf-8') as handle:
            handle.write(writer.document([root]))
    rest = [c for c in model.element_classes() if c.class_name not in writer.used and c.prefix != 'scl']
    with open(os.path.join(out_dir, 'sample_any_content.xml'), 'w', encoding='utf-8') as handle:
        handle.write(writer.document(rest))
    print('%d documents; unrooted classes: %s' % (len(roots) + 1, ' '.join(c.class_name for c in rest)))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', 'data'))
