#include "SchemaFactory.h"

namespace Orvanta::Korvelan::Scl {

bool SchemaElementFactory(CNode* parent, std::uint16_t nameId, const tNodeCapacity* hints, int position,
                          CNode** created)
{
    if (position < 0 && parent != nullptr) {
        position = parent->GetChildCount();
    }
    bool known = false;
    CNode* node = ConstructSchemaElement(parent, nameId, hints, position, known);
    if (!known) {
        return false;
    }
    // A node whose constructor could not link it under the parent (its own child
    // vector or the parent's could not be allocated; the constructor reported it)
    // would be lost to the tree: delete it and report the creation as failed.
    if (node != nullptr && parent != nullptr && node->GetIndexInParent() < 0) {
        delete node;
        node = nullptr;
    }
    *created = node;
    return true;
}

void InstallSchemaElementFactory()
{
    if (CNode::GetElementFactory() != &SchemaElementFactory) {
        CNode::SetElementFactory(&SchemaElementFactory);
    }
}

namespace {

struct CSchemaFactoryRegistrar {
    CSchemaFactoryRegistrar() { InstallSchemaElementFactory(); }
};
const CSchemaFactoryRegistrar s_registrar;

}  // namespace

}  // namespace Orvanta::Korvelan::Scl
