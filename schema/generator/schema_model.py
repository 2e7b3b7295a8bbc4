"""Model of the element classes built from the namespace tables.

build_model() turns the parsed tables into namespaces and classes, derives the
accessor names and checks every rule the generated code relies on: unique class
ids and element name ids, attribute index 1 is xsi:type, no index or name used
twice in a table, keys and numIds that name an attribute of the right kind,
derived classes that begin with their base's attributes, child references that
agree with the referenced class, and accessor names that collide neither with
each other nor with the node's own members.
"""

from schema_tables import TableError, parse_int, parse_type, TYPE_CODES

XSI_TYPE_NAME_ID = 1
TYPE_STRING_ID = TYPE_CODES['stringid']
TYPE_INT16 = TYPE_CODES['Int16']
MAX_INDEX = 127

# Member names of the node base class; a typed accessor with one of these names
# would hide or clash with it, so such accessors get the suffix "Attribute".
NODE_MEMBER_NAMES = frozenset('''
    GetClassId GetNameId IsKindOf CopyFrom CheckTree GetKey GetKeyStringId HasKey
    GetNumId SetNumId HasNumId GetKeyPair AppendKeyPair GetDigest GetDigests
    IsSpecialNode GetAttributeType HasSimpleContent GetSimpleContentType
    GetChildIndex GetChildNameId AcceptsAnyContent GetAttributeIndex
    GetAttributeNameId GetNamespaceId SetKey ClearModified GetParent GetDocument
    GetRootElement FindAncestorOfKind GetChildCount GetChild GetChildIfKindOf
    GetIndexInParent GetSiblingIndex GetChildByClassId GetChildByNameId
    CountChildrenByNameId GetChildren GetAttributes FindChildByKey
    FindChildByKeyText FindChildByNumId GetNextNode GetElementName GetAttribute
    HasAttribute GetAttributeAt GetAttributeCount GetXsiTypeText SetAttributeValue
    SetAttribute DeleteAttribute RemoveAllAttributes GetContent GetContentAsString
    SetContent SetContentValue InsertChild CreateSpecialClassChild DeleteChild
    DeleteChildNode SwapChildren CompactChildren SetModified IsModified TestFlags
    SetFlags GetFlags ReadFromXmlString WriteToXmlString GetNumIdPath
    FindNodeByNumIdPath FindNodeByCompressedPath GetPathText GetPathStepText
    FindNodeByPathText IsEqual CreateElementChildByNameId SetNodeDeleteHook
    GetNodeDeleteHook GetLiveNodeCount
'''.split())


def capitalise(text):
    return text[:1].upper() + text[1:]


def accessor_word(qualified, own_prefix):
    """Word of an accessor: the local name capitalised; a prefix of another
    namespace (other than scl, whose names are written unprefixed) stays in
    front as a word of its own."""
    if ':' in qualified:
        prefix, local = qualified.split(':', 1)
        if prefix in (own_prefix, 'scl'):
            return capitalise(local)
        return capitalise(prefix) + capitalise(local)
    return capitalise(qualified)


def class_name_for(prefix, local):
    return 'C' + capitalise(prefix) + capitalise(local)


class Attribute:
    def __init__(self, stmt, index, name, name_id, type_code, optional, key, inherited, secret=False):
        self.stmt = stmt
        self.secret = secret
        self.index = index
        self.name = name
        self.name_id = name_id
        self.type = type_code
        self.optional = optional
        self.key = key
        self.inherited = inherited
        self.accessors = {}   # family -> C++ name


class Child:
    def __init__(self, stmt, index, element, name_id, class_name, class_id, single,
                 inherited=False, nocount=False, count_name=None):
        self.stmt = stmt
        self.index = index
        self.element = element
        self.name_id = name_id
        self.class_name = class_name
        self.class_id = class_id
        self.single = single
        self.inherited = inherited
        self.nocount = nocount
        self.count_name = count_name
        self.accessors = {}


class NodeClass:
    """An element class or an abstract base."""

    def __init__(self, namespace, stmt, class_name, class_id, abstract):
        self.namespace = namespace
        self.stmt = stmt
        self.class_name = class_name
        self.class_id = class_id
        self.abstract = abstract
        self.element = None
        self.local_name = None
        self.name_id = None
        self.base_name = None
        self.base_id = None
        self.base = None            # NodeClass once resolved
        self.key_kind = 'none'      # none, attribute, position, composite, custom
        self.key_attributes = []    # Attribute
        self.num_id = None          # Attribute
        self.content = 0
        self.any_content = False
        self.root = False
        self.attributes = {}        # index -> Attribute (abstract: order -> Attribute)
        self.children = {}          # index -> Child
        self.attribute_holes = set()
        self.child_holes = set()
        self.content_accessors = {}

    @property
    def prefix(self):
        return self.namespace.prefix

    def attribute_list(self):
        return [self.attributes[i] for i in sorted(self.attributes)]

    def child_list(self):
        return [self.children[i] for i in sorted(self.children)]

    def own_attributes(self):
        return [a for a in self.attribute_list() if not a.inherited and a.name_id != XSI_TYPE_NAME_ID]

    def own_children(self):
        return [c for c in self.child_list() if not c.inherited]

    def max_attribute_index(self):
        return max(list(self.attributes) + list(self.attribute_holes) + [0]) if not self.abstract else 0

    def max_child_index(self):
        return max(list(self.children) + list(self.child_holes) + [0]) if not self.abstract else 0


class Namespace:
    def __init__(self, stmt, prefix, namespace_id, file):
        self.stmt = stmt
        self.prefix = prefix
        self.namespace_id = namespace_id
        self.file = file
        self.classes = []

    def abstract_classes(self):
        return sorted([c for c in self.classes if c.abstract], key=lambda c: c.class_id)

    def element_classes(self):
        return sorted([c for c in self.classes if not c.abstract], key=lambda c: c.name_id)


class Model:
    def __init__(self):
        self.namespaces = []
        self.by_class_name = {}
        self.by_class_id = {}
        self.by_name_id = {}

    def element_classes(self):
        return sorted([c for ns in self.namespaces for c in ns.classes if not c.abstract],
                      key=lambda c: c.name_id)

    def secret_attributes(self):
        """(element name id, attribute name id) of the values that must not be shown."""
        return sorted((c.name_id, a.name_id) for c in self.element_classes() for a in c.attribute_list() if a.secret)

    def wide_attribute_element_ids(self):
        """Elements whose attribute indexes do not fit four bits (above 15)."""
        return sorted(c.name_id for c in self.element_classes() if c.max_attribute_index() > 15)


def _flags(stmt, fields, allowed):
    found = set()
    values = {}
    for field in fields:
        name, _, value = field.partition('=')
        if name not in allowed:
            raise stmt.error('unknown flag "%s"' % field)
        if name in found:
            raise stmt.error('flag "%s" given twice' % name)
        if bool(value) != (name in ('count',)):
            raise stmt.error('flag "%s" %s' % (name, 'needs a value' if not value else 'takes no value'))
        found.add(name)
        values[name] = value
    return found, values


def _read_attr(node, stmt):
    f = stmt.fields
    if node.abstract:
        if len(f) < 3:
            raise stmt.error('attr of an abstract class needs name, name id and type')
        flags, _ = _flags(stmt, f[3:], ('opt',))
        attr = Attribute(stmt, len(node.attributes) + 1, f[0], parse_int(stmt, f[1], 'name id', 1, 65535),
                         parse_type(stmt, f[2]), 'opt' in flags, False, False)
        if any(a.name_id == attr.name_id for a in node.attributes.values()):
            raise stmt.error('attribute %s listed twice' % attr.name)
        node.attributes[attr.index] = attr
        return
    if not f:
        raise stmt.error('attr needs an index')
    index = parse_int(stmt, f[0], 'attribute index', 1, MAX_INDEX)
    if index in node.attributes or index in node.attribute_holes:
        raise stmt.error('attribute index %d given twice' % index)
    if f[1:] == ['-']:
        node.attribute_holes.add(index)
        return
    if len(f) < 4:
        raise stmt.error('attr needs index, name, name id and type')
    flags, _ = _flags(stmt, f[4:], ('opt', 'key', 'inherited', 'secret'))
    attr = Attribute(stmt, index, f[1], parse_int(stmt, f[2], 'name id', 1, 65535),
                     parse_type(stmt, f[3]), 'opt' in flags, 'key' in flags, 'inherited' in flags,
                     'secret' in flags)
    if attr.secret and attr.key:
        raise stmt.error('a key attribute cannot be secret')
    for other in node.attributes.values():
        if other.name_id == attr.name_id or other.name == attr.name:
            raise stmt.error('attribute %s already at index %d' % (attr.name, other.index))
    node.attributes[index] = attr


def _read_child(node, stmt):
    f = stmt.fields
    if node.abstract:
        if len(f) != 5:
            raise stmt.error('child of an abstract class needs element, name id, class, class id and occurrence')
        index, rest = len(node.children) + 1, f
    else:
        if not f:
            raise stmt.error('child needs an index')
        index = parse_int(stmt, f[0], 'child index', 1, MAX_INDEX)
        if index in node.children or index in node.child_holes:
            raise stmt.error('child index %d given twice' % index)
        if f[1:] == ['-']:
            node.child_holes.add(index)
            return
        if len(f) < 6:
            raise stmt.error('child needs index, element, name id, class, class id and occurrence')
        rest = f[1:]
    if rest[4] not in ('single', 'repeated'):
        raise stmt.error('occurrence must be single or repeated, not "%s"' % rest[4])
    flags, values = _flags(stmt, rest[5:], ('inherited', 'nocount', 'count'))
    child = Child(stmt, index, rest[0], parse_int(stmt, rest[1], 'name id', 1, 65535), rest[2],
                  parse_int(stmt, rest[3], 'class id', 1, 0xFFFFFFFF), rest[4] == 'single',
                  'inherited' in flags, 'nocount' in flags, values.get('count'))
    if (child.nocount or child.count_name) and child.single:
        raise stmt.error('count flags apply to repeated children only')
    for other in node.children.values():
        if other.name_id == child.name_id:
            raise stmt.error('child %s already at index %d' % (child.element, other.index))
    node.children[index] = child


def _read_block(namespace, block):
    head = block.head
    f = head.fields
    if head.keyword == 'abstract':
        if len(f) != 2:
            raise head.error('abstract needs a class name and a class id')
        node = NodeClass(namespace, head, f[0], parse_int(head, f[1], 'class id', 1, 0xFFFFFFFF), True)
    else:
        if len(f) != 4:
            raise head.error('element needs element name, name id, class name and class id')
        node = NodeClass(namespace, head, f[2], parse_int(head, f[3], 'class id', 1, 0xFFFFFFFF), False)
        node.element = f[0]
        node.name_id = parse_int(head, f[1], 'name id', 1, 65535)
        prefix, sep, local = f[0].partition(':')
        if not sep or not local:
            raise head.error('element name "%s" needs a prefix' % f[0])
        if prefix != namespace.prefix:
            raise head.error('element %s does not belong to namespace %s' % (f[0], namespace.prefix))
        node.local_name = local
        expected = class_name_for(prefix, local)
        if node.class_name != expected:
            raise head.error('class of %s must be named %s, not %s' % (f[0], expected, node.class_name))
    seen = set()
    key_stmt = numid_stmt = None
    for stmt in block.body:
        kw = stmt.keyword
        if kw in ('base', 'key', 'numid', 'content', 'anycontent', 'root'):
            if node.abstract:
                raise stmt.error('%s is not allowed in an abstract class' % kw)
            if kw in seen:
                raise stmt.error('%s given twice' % kw)
            seen.add(kw)
        if kw == 'base':
            if len(stmt.fields) != 2:
                raise stmt.error('base needs a class name and a class id')
            node.base_name = stmt.fields[0]
            node.base_id = parse_int(stmt, stmt.fields[1], 'class id', 1, 0xFFFFFFFF)
        elif kw == 'key':
            key_stmt = stmt
            if not stmt.fields or stmt.fields[0] not in ('attribute', 'position', 'composite', 'custom'):
                raise stmt.error('key must be attribute, position, composite or custom')
            node.key_kind = stmt.fields[0]
            want = {'attribute': (1, 1), 'position': (0, 0), 'custom': (0, 0), 'composite': (2, 8)}[node.key_kind]
            if not want[0] <= len(stmt.fields) - 1 <= want[1]:
                raise stmt.error('wrong number of attributes for a %s key' % node.key_kind)
        elif kw == 'numid':
            numid_stmt = stmt
            if len(stmt.fields) != 1:
                raise stmt.error('numid needs one attribute name')
        elif kw == 'content':
            if len(stmt.fields) != 1:
                raise stmt.error('content needs one type')
            node.content = parse_type(stmt, stmt.fields[0])
        elif kw in ('anycontent', 'root'):
            if stmt.fields:
                raise stmt.error('%s takes no arguments' % kw)
            if kw == 'anycontent':
                node.any_content = True
            else:
                node.root = True
        elif kw == 'attr':
            _read_attr(node, stmt)
        elif kw == 'child':
            _read_child(node, stmt)
    # xsi:type first
    first = node.attributes.get(1)
    if first is None or first.name_id != XSI_TYPE_NAME_ID or first.name != 'xsi:type' or first.type != TYPE_STRING_ID:
        raise head.error('attribute 1 of %s must be xsi:type (name id 1, stringid)' % node.class_name)
    by_name = {a.name: a for a in node.attributes.values()}
    if key_stmt is not None and node.key_kind in ('attribute', 'composite'):
        for name in key_stmt.fields[1:]:
            if name not in by_name:
                raise key_stmt.error('key attribute %s is not an attribute of %s' % (name, node.class_name))
            node.key_attributes.append(by_name[name])
    marked = sorted(a.name for a in node.attributes.values() if a.key)
    if not node.abstract and sorted(a.name for a in node.key_attributes) != marked:
        raise (key_stmt or head).error('attributes marked key (%s) do not match the key of %s'
                                       % (', '.join(marked) or 'none', node.class_name))
    if numid_stmt is not None:
        attr = by_name.get(numid_stmt.fields[0])
        if attr is None:
            raise numid_stmt.error('numid attribute %s is not an attribute of %s' % (numid_stmt.fields[0], node.class_name))
        if attr.type != TYPE_INT16:
            raise numid_stmt.error('numid attribute %s must be Int16' % attr.name)
        node.num_id = attr
    return node


def _check_derived(model, node):
    base = model.by_class_name.get(node.base_name)
    if base is None or not base.abstract:
        raise node.stmt.error('base %s of %s is not an abstract class of the tables' % (node.base_name, node.class_name))
    if base.class_id != node.base_id:
        raise node.stmt.error('base %s has class id %d, not %d' % (base.class_name, base.class_id, node.base_id))
    node.base = base
    base_attrs = {a.name_id: a for a in base.attribute_list() if a.name_id != XSI_TYPE_NAME_ID}
    leading = [node.attributes.get(i) for i in range(2, 2 + len(base_attrs))]
    if any(a is None or a.name_id not in base_attrs for a in leading):
        raise node.stmt.error('attributes 2 to %d of %s must be those of its base %s'
                              % (1 + len(base_attrs), node.class_name, base.class_name))
    for a in node.attributes.values():
        inherited = a.name_id in base_attrs
        if inherited != a.inherited:
            raise a.stmt.error('attribute %s must %sbe marked inherited' % (a.name, '' if inherited else 'not '))
        if inherited:
            b = base_attrs[a.name_id]
            if (a.type, a.optional) != (b.type, b.optional):
                raise a.stmt.error('attribute %s differs from the one of base %s' % (a.name, base.class_name))
    base_children = {c.name_id: c for c in base.child_list()}
    for c in node.children.values():
        inherited = c.name_id in base_children
        if inherited != c.inherited:
            raise c.stmt.error('child %s must %sbe marked inherited' % (c.element, '' if inherited else 'not '))
        if inherited and base_children[c.name_id].single != c.single:
            raise c.stmt.error('child %s differs in occurrence from base %s' % (c.element, base.class_name))
    missing = set(base_children) - {c.name_id for c in node.children.values()}
    if missing:
        raise node.stmt.error('%s lacks children of its base %s' % (node.class_name, base.class_name))


def _assign_accessors(node):
    names = {}

    def claim(name, owner, stmt):
        if name in names:
            raise stmt.error('accessor %s of %s is already taken by %s' % (name, node.class_name, names[name]))
        names[name] = owner

    def member(name):
        return name + 'Attribute' if name in NODE_MEMBER_NAMES else name

    base = node.base
    inherited = set()
    if base is not None:
        for a in base.own_attributes():
            for n in a.accessors.values():
                inherited.add(n)
        for c in base.own_children():
            for n in c.accessors.values():
                inherited.add(n)
    for a in node.own_attributes():
        word = accessor_word(a.name, node.prefix)
        fams = {'variant': 'Get%sVariant' % word, 'get': member('Get' + word), 'set': member('Set' + word)}
        if a.optional:
            fams['has'] = member('Has' + word)
        for fam, name in fams.items():
            if name in inherited:
                raise a.stmt.error('accessor %s of %s hides the one of its base' % (name, node.class_name))
            claim(name, 'attribute ' + a.name, a.stmt)
        a.accessors = fams
    for c in node.own_children():
        word = accessor_word(c.element, node.prefix)
        fams = {'create': member('Create' + word)}
        if c.single:
            fams['get'] = member('Get' + word)
        else:
            if not c.nocount:
                fams['count'] = c.count_name or member('Get%sCount' % word)
            fams['find'] = member('Find' + word)
            fams['findbyid'] = member('Find%sById' % word)
        for fam, name in fams.items():
            if name in inherited:
                raise c.stmt.error('accessor %s of %s hides the one of its base' % (name, node.class_name))
            claim(name, 'child ' + c.element, c.stmt)
        c.accessors = fams
    if node.content:
        node.content_accessors = {'get': 'GetContent', 'set': 'SetContent'}


def build_model(tables):
    """Builds and checks the model of a list of RawTable; raises TableError."""
    model = Model()
    prefixes = {}
    for table in tables:
        stmt = table.namespace
        prefix = stmt.fields[0]
        ns = Namespace(stmt, prefix, parse_int(stmt, stmt.fields[1], 'namespace id', 1, 65535), table.file)
        if prefix in prefixes:
            raise stmt.error('namespace %s already defined in %s' % (prefix, prefixes[prefix].file))
        prefixes[prefix] = ns
        for block in table.blocks:
            node = _read_block(ns, block)
            if node.class_name in model.by_class_name:
                other = model.by_class_name[node.class_name]
                raise node.stmt.error('class %s already defined at %s:%d' % (node.class_name, other.stmt.file, other.stmt.line))
            if node.class_id in model.by_class_id:
                other = model.by_class_id[node.class_id]
                raise node.stmt.error('class id %d already used by %s' % (node.class_id, other.class_name))
            if node.name_id is not None:
                if node.name_id in model.by_name_id:
                    other = model.by_name_id[node.name_id]
                    raise node.stmt.error('element name id %d already used by %s' % (node.name_id, other.class_name))
                model.by_name_id[node.name_id] = node
            model.by_class_name[node.class_name] = node
            model.by_class_id[node.class_id] = node
            ns.classes.append(node)
        model.namespaces.append(ns)
    for ns in model.namespaces:
        for node in ns.classes:
            if node.base_name is not None:
                _check_derived(model, node)
            for c in node.children.values():
                target = model.by_class_name.get(c.class_name)
                if target is not None and (target.class_id != c.class_id or target.name_id != c.name_id):
                    raise c.stmt.error('child %s does not match class %s (class id %d, name id %s)'
                                       % (c.element, target.class_name, target.class_id, target.name_id))
                if target is None and c.class_id in model.by_class_id:
                    raise c.stmt.error('class id %d of child %s belongs to %s'
                                       % (c.class_id, c.element, model.by_class_id[c.class_id].class_name))
    for ns in model.namespaces:
        for node in ns.abstract_classes():
            _assign_accessors(node)
        for node in ns.element_classes():
            _assign_accessors(node)
    return model
