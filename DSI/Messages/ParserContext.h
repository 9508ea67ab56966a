// The open parse of one message file: the file, an 8192-byte read buffer and
// the expat parser, driven as a small state machine by expat's callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <expat.h>

#include "DSIXmlMessageReader.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class IFile;
class ILogger;
}  // namespace Support

namespace DSI {

class ParserContext {
public:
    // Where finished messages go; Add answers true when the parse is to stop.
    class MessageSink {
    public:
        virtual ~MessageSink() {}
        virtual bool Add(int32_t in_componentId, const Support::talvik_wstring& in_key,
                         Support::talvik_wstring in_text, int32_t in_nativeErrorCode) = 0;
    };

    // Reads the first chunk; an empty file or a parser that cannot be made
    // throws. The file passes to the context in every case.
    ParserContext(Support::IFile* in_file, const ComponentNameMap* in_componentNames,
                  bool in_prefixComponent);
    ~ParserContext();

    // Parses on from where the last call stopped: true when the sink asked to
    // stop (the parser is suspended), false when the file is finished.
    bool ParseXMLFile(MessageSink& in_sink);

private:
    enum State { STATE_OUTSIDE = 0, STATE_MESSAGES = 1, STATE_PACKAGE = 2, STATE_ERROR = 3,
                 STATE_FINISHED = 4 };

    // Installs a sink for the length of one parse.
    class AutoSetter {
    public:
        AutoSetter(ParserContext& io_context, MessageSink& in_sink);
        ~AutoSetter();

    private:
        ParserContext& m_context;
    };

    // A read-only view of expat's attribute list (name, value, ..., null).
    class ExpatMap {
    public:
        explicit ExpatMap(const XML_Char** in_attributes) : m_attributes(in_attributes) {}
        // Null when the attribute is absent.
        const XML_Char* Find(const char* in_name) const;

    private:
        const XML_Char** m_attributes;
    };

    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;

    static void XMLCALL StartElementHandler(void* in_userData, const XML_Char* in_name,
                                            const XML_Char** in_attributes);
    static void XMLCALL EndElementHandler(void* in_userData, const XML_Char* in_name);
    static void XMLCALL CharacterDataHandler(void* in_userData, const XML_Char* in_text,
                                             int in_length);
    static ParserContext& FromUserData(void* in_userData);

    void CreateParser();
    void FillBuffer();
    void StartElement(const char* in_name, const XML_Char** in_attributes);
    void EndElement(const char* in_name);
    void ProcessPackage(const ExpatMap& in_attributes);
    void ProcessError(const ExpatMap& in_attributes);
    void OnMissingAttribute(const char* in_element, const char* in_attribute,
                            const char* in_function);
    void OnUnexpectedEndTag(const char* in_name);
    void OnHandlerException(const char* in_function);
    void FinishError();
    void StopParser();
    void SuspendParser();
    std::string FileName() const;
    long CurrentLine() const;
    Support::ILogger* Log() const;

    std::unique_ptr<Support::IFile> m_file;
    char m_buffer[8192];
    int32_t m_bufferFilled;
    MessageSink* m_sink;
    State m_state;
    int32_t m_packageId;
    Support::talvik_wstring m_messageKey;
    Support::talvik_wstring m_component;
    int32_t m_nativeErrorCode;
    uint16_t m_paramCount;
    Support::talvik_wstring m_packageDefaultComponent;
    const ComponentNameMap* m_componentNames;
    std::string m_message;
    XML_Parser m_parser;
    bool m_prefixComponent;
    int m_parseStatus;
    bool m_isFileDone;
    // No running or suspended parse needs stopping: true before the first
    // parse and once StopParser ran, so that events expat still delivers for
    // a stopped parse are recognised and dropped.
    bool m_isStopped;
    bool m_hasPackage;
};

}  // namespace DSI
}  // namespace Talvik
