// Builds the restriction map of one catalog call: the arguments the driver's
// metadata source may apply itself. With filtering on it holds exact names
// only (never a pattern or a table-type list, which the result applies); with
// filtering off every argument.
#pragma once

#include <vector>

#include "DSIExecutionTypes.h"
#include "DSIOutputMetadataColumnTag.h"
#include "Variant.h"

namespace Talvik {
namespace DSI {

class DSIMetadataFilter;
class IDMetadataFilter;
class IsNullOrEmptyMetadataFilter;
class OAMetadataFilter;
class PVMetadataFilter;
class SmallIntMetadataFilter;
class VLMetadataFilter;

class DSIMetadataRestrictionGenerator {
public:
    DSIMetadataRestrictionGenerator(DSIMetadataRestrictions& in_restrictions,
                                    bool in_isFilteringPerformed);
    ~DSIMetadataRestrictionGenerator() {}

    // Visits the filters in order, then adds the arguments that made no
    // filter (schemas-only catalog, special-columns identifier type and
    // nullable, statistics unique and reserved).
    void PopulateDSIInputFilterMap(DSIMetadataTableID in_tableId,
                                   const std::vector<Support::Variant>& in_restrictions,
                                   const std::vector<DSIMetadataFilter*>& in_filters);

    // A null filter throws "InvalidFilterInMetadataRestrictionGenerator".
    void Visit(const DSIMetadataFilter* in_filter);
    void Visit(const IDMetadataFilter* in_filter);
    void Visit(const IsNullOrEmptyMetadataFilter* in_filter);
    void Visit(const OAMetadataFilter* in_filter);
    void Visit(const PVMetadataFilter* in_filter);
    void Visit(const SmallIntMetadataFilter* in_filter);
    void Visit(const VLMetadataFilter* in_filter);

private:
    void Put(DSIOutputMetadataColumnTag in_tag, const Support::talvik_wstring& in_value);

    DSIMetadataRestrictions& m_restrictions;
    bool m_isFilteringPerformed;
};

}  // namespace DSI
}  // namespace Talvik
