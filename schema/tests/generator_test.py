"""Tests of the table reader, the model checks and the emitter of the
element-class generator, on fixtures of a few lines."""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'generator'))

import schema_emit  # noqa: E402
import schema_model  # noqa: E402
import schema_tables  # noqa: E402
from schema_tables import TableError  # noqa: E402

GOOD = textwrap.dedent('''\
    namespace tst 900

    abstract CTstBase 20
      attr xsi:type 1 stringid
      attr name 11 stringid

    element tst:Root 901 CTstRoot 30
      key attribute name
      root
      attr 1 xsi:type 1 stringid
      attr 2 name 11 stringid key
      attr 3 -
      attr 4 count 49 Uint8 opt
      attr 5 numId 248 Int16
      numid numId
      child 1 tst:Item 902 CTstItem 31 repeated
      child 2 -
      child 3 tst:Leaf 903 CTstLeaf 32 single

    element tst:Item 902 CTstItem 31
      base CTstBase 20
      key position
      attr 1 xsi:type 1 stringid
      attr 2 name 11 stringid inherited
      attr 3 key 473 stringid opt

    element tst:Leaf 903 CTstLeaf 32
      content Int32
      attr 1 xsi:type 1 stringid
    ''')


def model_of(*texts):
    return schema_model.build_model([schema_tables.parse_text('t%d.tbl' % i, t) for i, t in enumerate(texts)])


def read(path):
    with open(path, encoding='utf-8') as handle:
        return handle.read()


def replace_line(text, old, new):
    assert old in text, old
    return text.replace(old, new, 1)


class GoodTables(unittest.TestCase):
    def test_model_keeps_indexes_holes_and_kinds(self):
        m = model_of(GOOD)
        root = m.by_class_name['CTstRoot']
        self.assertEqual(sorted(root.attributes), [1, 2, 4, 5])
        self.assertEqual(root.attribute_holes, {3})
        self.assertEqual(root.child_holes, {2})
        self.assertEqual(root.key_kind, 'attribute')
        self.assertEqual(root.num_id.name, 'numId')
        item = m.by_class_name['CTstItem']
        self.assertIs(item.base, m.by_class_name['CTstBase'])
        self.assertEqual(m.by_class_name['CTstLeaf'].content, 10)

    def test_accessor_names_follow_the_rule_and_avoid_node_members(self):
        m = model_of(GOOD)
        root = m.by_class_name['CTstRoot']
        count = root.attributes[4].accessors
        self.assertEqual(count, {'variant': 'GetCountVariant', 'get': 'GetCount', 'set': 'SetCount', 'has': 'HasCount'})
        # numId would clash with the virtual numId operations of the node.
        num = root.attributes[5].accessors
        self.assertEqual((num['get'], num['set'], num['variant']),
                         ('GetNumIdAttribute', 'SetNumIdAttribute', 'GetNumIdVariant'))
        item = m.by_class_name['CTstItem'].attributes[3].accessors
        self.assertEqual((item['get'], item['set'], item['has']), ('GetKeyAttribute', 'SetKeyAttribute', 'HasKeyAttribute'))
        kids = root.children
        self.assertEqual(kids[1].accessors, {'create': 'CreateItem', 'count': 'GetItemCount',
                                             'find': 'FindItem', 'findbyid': 'FindItemById'})
        self.assertEqual(kids[3].accessors, {'create': 'CreateLeaf', 'get': 'GetLeaf'})
        self.assertEqual(schema_model.accessor_word('base:DclHeader', 'tst'), 'BaseDclHeader')
        self.assertEqual(schema_model.accessor_word('scl:Text', 'tst'), 'Text')
        self.assertEqual(schema_model.accessor_word('kor5:numId', 'scl'), 'Kor5NumId')

    def test_wide_attribute_elements_are_those_beyond_index_15(self):
        wide = GOOD.replace('attr 5 numId 248 Int16', 'attr 16 numId 248 Int16')
        self.assertEqual(model_of(wide).wide_attribute_element_ids(), [901])
        self.assertEqual(model_of(GOOD).wide_attribute_element_ids(), [])

    def test_emitter_writes_sorted_repeatable_files(self):
        m = model_of(GOOD)
        with tempfile.TemporaryDirectory() as d:
            names = schema_emit.emit(m, d, ['t0.tbl'])
            self.assertEqual(names, schema_emit.output_names(m))
            self.assertIn('CTstRoot.h', names)
            self.assertIn('TstNamespace.cpp', names)
            first = {n: read(os.path.join(d, n)) for n in names}
            schema_emit.emit(m, d, ['t0.tbl'])
            second = {n: read(os.path.join(d, n)) for n in names}
            self.assertEqual(first, second)
            src = first['TstNamespace.cpp']
            self.assertIn('constexpr std::uint16_t kTstRootAttributeNameIds[] = {0, 1, 11, 0, 49, 248};', src)
            self.assertIn('constexpr std::uint16_t kTstRootChildNameIds[] = {0, 902, 0, 903};', src)
            self.assertIn('classId == kClassId || classId == CTstBase::kClassId', src)
            self.assertIn('case 902: return Make<CTstItem>', first['SchemaFactory.cpp'])


class RefusedTables(unittest.TestCase):
    """Each broken table is refused with the file and line of the fault."""

    CASES = [
        # (what, old line, new line, line number of the error, part of the message)
        ('unknown type', 'attr 4 count 49 Uint8 opt', 'attr 4 count 49 Uint9 opt', 13, 'unknown value type'),
        ('index twice', 'attr 4 count 49 Uint8 opt', 'attr 2 count 49 Uint8 opt', 13, 'given twice'),
        ('index too large', 'attr 4 count 49 Uint8 opt', 'attr 128 count 49 Uint8 opt', 13, 'out of range'),
        ('name twice', 'attr 4 count 49 Uint8 opt', 'attr 4 name 11 stringid', 13, 'already at index 2'),
        ('hole at xsi:type', 'attr 1 xsi:type 1 stringid\n  attr 2 name 11 stringid key',
         'attr 1 -\n  attr 2 name 11 stringid key', 7, 'must be xsi:type'),
        ('key not an attribute', 'key attribute name', 'key attribute nom', 8, 'not an attribute'),
        ('key flag without key', 'key attribute name\n', 'key position\n', 8, 'do not match the key'),
        ('numid not Int16', 'attr 5 numId 248 Int16', 'attr 5 numId 248 Int32', 15, 'must be Int16'),
        ('class name off the rule', 'element tst:Leaf 903 CTstLeaf 32', 'element tst:Leaf 903 CTstLeave 32', 27,
         'must be named CTstLeaf'),
        ('class id twice', 'element tst:Leaf 903 CTstLeaf 32', 'element tst:Leaf 903 CTstLeaf 31', 27,
         'class id 31 already used'),
        ('child class mismatch', 'child 3 tst:Leaf 903 CTstLeaf 32 single', 'child 3 tst:Leaf 903 CTstLeaf 33 single',
         18, 'does not match class CTstLeaf'),
        ('inherited not marked', 'attr 2 name 11 stringid inherited', 'attr 2 name 11 stringid', 24,
         'must be marked inherited'),
        ('base attributes missing', 'attr 2 name 11 stringid inherited\n  attr 3 key 473 stringid opt',
         'attr 2 key 473 stringid opt', 20, 'must be those of its base'),
        ('accessor collision', 'attr 4 count 49 Uint8 opt', 'attr 4 itemCount 1500 Uint8 opt', 16,
         'already taken'),
        ('statement outside a block', 'namespace tst 900\n', 'namespace tst 900\n  attr 1 xsi:type 1 stringid\n', 2,
         'outside an element'),
        ('unknown statement', '  root\n', '  rooot\n', 9, 'unknown statement'),
        ('foreign element', 'element tst:Leaf 903', 'element oth:Leaf 903', 27, 'does not belong'),
    ]

    def test_broken_tables_are_refused_with_file_and_line(self):
        for what, old, new, line, message in self.CASES:
            with self.subTest(what):
                with self.assertRaises(TableError) as caught:
                    model_of(replace_line(GOOD, old, new))
                self.assertEqual(caught.exception.file, 't0.tbl')
                self.assertEqual(caught.exception.line, line, str(caught.exception))
                self.assertIn(message, caught.exception.message)
                self.assertTrue(str(caught.exception).startswith('t0.tbl:%d: ' % line))

    def test_element_name_id_used_in_two_files(self):
        other = 'namespace oth 905\nelement oth:Dup 903 COthDup 40\n  attr 1 xsi:type 1 stringid\n'
        with self.assertRaises(TableError) as caught:
            model_of(GOOD, other)
        self.assertEqual((caught.exception.file, caught.exception.line), ('t1.tbl', 2))
        self.assertIn('name id 903 already used by CTstLeaf', caught.exception.message)

    def test_main_reports_errors_and_fails(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'bad.tbl')
            with open(path, 'w') as handle:
                handle.write('namespace bad 1\nelement bad:X 2 CBadX 3\n  attr 1 xsi:type 1 stringid\n  attr 2 y 4 Real33\n')
            import gen_schema
            import io
            import contextlib
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                self.assertEqual(gen_schema.main(['gen', '--out', d, path]), 1)
            self.assertIn('bad.tbl:4: unknown value type "Real33"', err.getvalue())


class ProjectTables(unittest.TestCase):
    """The project's own tables build into the model the module relies on."""

    def test_all_tables_load(self):
        here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tables')
        tables = sorted(os.path.join(here, f) for f in os.listdir(here) if f.endswith('.tbl'))
        m = schema_model.build_model([schema_tables.parse_file(t) for t in tables])
        self.assertEqual(len(m.namespaces), 27)
        self.assertEqual(len(m.element_classes()), 520)
        self.assertEqual(sorted(c.class_id for c in m.by_class_name.values() if c.abstract), list(range(12, 19)))
        self.assertEqual(m.wide_attribute_element_ids(), [56, 150, 151, 178, 221, 448, 455, 456, 1248])
        self.assertTrue(all(5 <= c.name_id <= 1266 for c in m.element_classes()))
        self.assertEqual(sorted(c.element for c in m.element_classes() if c.any_content),
                         ['base:ChunkRoot', 'orvedc:ElementStore', 'scl:Private'])


if __name__ == '__main__':
    unittest.main()
