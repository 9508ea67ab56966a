// The process-wide value-model singletons that the schema-rowset adapters and
// the type descriptors ask for, installed once for the whole test program as
// driver start-up would install them.
#include <gtest/gtest.h>

#include "SingletonWrapperT.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace {

using namespace Talvik::Support;

class ValueModelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(new SqlDataTypeUtilities());
        SingletonWrapperT<SqlTypeMetadataFactory>::SetInstance(new SqlTypeMetadataFactory());
        SingletonWrapperT<SqlDataFactory>::SetInstance(new SqlDataFactory());
    }
    void TearDown() override
    {
        SingletonWrapperT<SqlDataFactory>::DeleteInstance();
        SingletonWrapperT<SqlTypeMetadataFactory>::DeleteInstance();
        SingletonWrapperT<SqlDataTypeUtilities>::DeleteInstance();
    }
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ValueModelEnvironment());

}  // namespace
