// IStatementAttributesOwner: what a statement gives its attribute store: its
// diagnostics, logger, data-store statement and task container, and its
// descriptors with the operations that switch the application descriptors.
// The statement implements it.
#pragma once

namespace Talvik {
namespace Support {
class ILogger;
}  // namespace Support
namespace DSI {
class IStatement;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class Connection;
class DiagManager;
class ImplParamDescriptor;
class ImplRowDescriptor;
class ODBCTaskContainer;

class IStatementAttributesOwner {
public:
    virtual ~IStatementAttributesOwner() {}

    virtual DiagManager& GetDiagManager() = 0;
    virtual Support::ILogger* GetLog() = 0;
    virtual DSI::IStatement* GetDSIStatement() = 0;
    virtual Connection* GetParentConnection() = 0;
    // Where the store records whether asynchronous execution is on.
    virtual ODBCTaskContainer& GetTaskContainer() = 0;

    // The descriptors in use now (an application descriptor may be explicit).
    virtual AppDescriptor* GetARD() = 0;
    virtual AppDescriptor* GetAPD() = 0;
    virtual ImplRowDescriptor* GetIRD() = 0;
    virtual ImplParamDescriptor* GetIPD() = 0;
    // The statement's own implicit application descriptors.
    virtual AppDescriptor* GetImplicitARD() = 0;
    virtual AppDescriptor* GetImplicitAPD() = 0;
    virtual bool IsOriginalImplicitARD(AppDescriptor* in_descriptor) = 0;
    virtual bool IsOriginalImplicitAPD(AppDescriptor* in_descriptor) = 0;
    // Makes the descriptor the current one (the implicit one to restore it).
    virtual void SetARDExplicitDescriptor(AppDescriptor* in_descriptor) = 0;
    virtual void SetAPDExplicitDescriptor(AppDescriptor* in_descriptor) = 0;
};

}  // namespace ODBC
}  // namespace Talvik
