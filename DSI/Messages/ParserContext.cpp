/*
 * Runs one message file through expat in chunks and turns its Messages, Package and Error elements
 * into finished message texts. Expat's callbacks move m_state along that nesting, attributes and
 * character data collect in members, and the end of an Error passes the result to the sink
 * installed for the current ParseXMLFile call. If the sink asks to stop, expat is suspended and
 * the next call resumes at that point. Exceptions must not cross expat's C frames, so callbacks
 * catch them and abort the parse, which ParseXMLFile then reports with an exception of its own.
 */
#include "ParserContext.h"

#include <cstring>
#include <stdexcept>

#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "MessageHelpers.h"
#include "IFile.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using Support::ILogger;
using Support::NumberConverter;
using Support::talvik_wstring;

namespace {

const char* const s_file = "DSI/Messages/ParserContext.cpp";
const char* const s_namespace = "Talvik::DSI";
const int32_t s_bufferSize = 8192;

using MessageHelpers::FromUtf8;

}  // namespace

ParserContext::AutoSetter::AutoSetter(ParserContext& io_context, MessageSink& in_sink)
    : m_context(io_context)
{
    // One sink at a time: a nested ParseXMLFile on the same context would replace the sink and
    // then leave none.
    TALVIK_ASSERT(!m_context.m_sink);
    m_context.m_sink = &in_sink;
}

ParserContext::AutoSetter::~AutoSetter() { m_context.m_sink = nullptr; }

// Expat lists names and values in turn, ended by null, so the walk goes in steps of two. In Key,
// K1, NativeErrorCode, 100, null a search for NativeErrorCode compares entries 0 and 2 and returns
// entry 3.
const XML_Char* ParserContext::ExpatMap::Find(const char* in_name) const
{
    for (const XML_Char** a = m_attributes; a && a[0]; a += 2) {
        if (std::strcmp(a[0], in_name) == 0)
            return a[1];
    }
    return nullptr;
}

ParserContext::ParserContext(Support::IFile* in_file, const ComponentNameMap* in_componentNames,
                             bool in_prefixComponent)
    : m_file(in_file),
      m_bufferFilled(0),
      m_sink(nullptr),
      m_state(STATE_OUTSIDE),
      m_packageId(0),
      m_nativeErrorCode(0),
      m_paramCount(0),
      m_componentNames(in_componentNames),
      m_parser(nullptr),
      m_prefixComponent(in_prefixComponent),
      m_parseStatus(0),
      m_isFileDone(false),
      m_isStopped(true),
      m_hasPackage(false)
{
    // Kept outside the try block: if no parser could be made, there is none to free.
    CreateParser();
    try {
        // Set before the first read, so that a read error throws instead of looking like the end
        // of the file.
        m_file->SetErrorMode(Support::IFile::ERRORMODE_THROW);
        FillBuffer();
        if (m_bufferFilled == 0 && m_isFileDone) {
            TALVIK_LOG_ERROR(Log(), s_file, s_namespace, "ParserContext", "ParserContext",
                             "Error message file '%s' was empty.", FileName().c_str());
            TALVIK_THROW(std::runtime_error("Error message file was empty."));
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the parser is freed by
        // hand; the file goes with its unique_ptr.
        XML_ParserFree(m_parser);
        m_parser = nullptr;
        throw;
    }
}

ParserContext::~ParserContext()
{
    TALVIK_ASSERT(!m_sink);
    // A status of 1 means the last parse was suspended and never resumed. It is ended for good
    // before the parser is freed.
    if (m_parseStatus == 1 && !m_isStopped)
        StopParser();
    if (m_parser)
        XML_ParserFree(m_parser);
}

void ParserContext::CreateParser()
{
    m_parser = XML_ParserCreate(nullptr);
    if (!m_parser) {
        TALVIK_THROW(DSIException(
            true, talvik_wstring(L"Cannot create XML parser (XML_ParserCreate() returned NULL)."),
            DSI_INVALID_ERRORCODE, -1, -1));
    }
    // The static callbacks get this pointer back as their user data, so the context must stay at
    // its address; copying is deleted in the class.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &StartElementHandler, &EndElementHandler);
    XML_SetCharacterDataHandler(m_parser, &CharacterDataHandler);
}

// Loads the next chunk and finds out whether it is the last. It may only run once expat has used
// up the previous chunk, because the same buffer is overwritten.
void ParserContext::FillBuffer()
{
    TALVIK_ASSERT(!m_isFileDone);
    const int64_t count = m_file->Read(m_buffer, s_bufferSize);
    if (count <= 0) {
        m_bufferFilled = 0;
        m_isFileDone = true;
    } else {
        m_bufferFilled = static_cast<int32_t>(count);
        // A short read alone does not prove the end, so a second one is made. For a 100-byte file
        // the first read gives 100 and the second 0, and the chunk is parsed as the final one. If
        // the second read brings more bytes, the file stays open for another round.
        if (m_bufferFilled < s_bufferSize) {
            const int64_t more = m_file->Read(m_buffer + m_bufferFilled, s_bufferSize - m_bufferFilled);
            if (more <= 0)
                m_isFileDone = true;
            else
                m_bufferFilled += static_cast<int32_t>(more);
        }
    }
    if (m_isFileDone)
        m_file->Close();
}

// Once the state is STATE_FINISHED, whether by the end of the file or by an error, further calls
// return false without touching the parser.
bool ParserContext::ParseXMLFile(MessageSink& in_sink)
{
    AutoSetter setter(*this, in_sink);
    if (m_state == STATE_FINISHED)
        return false;
    for (;;) {
        XML_Status status;
        if (m_parseStatus == 1) {
            // Cleared before expat is entered, because the callbacks drop every event while it is
            // set, and it starts out true.
            m_isStopped = false;
            status = XML_ResumeParser(m_parser);
        } else {
            // FillBuffer marks the file done whenever a read gives no bytes,
            // so an empty chunk is always the final one (a file whose size is
            // a multiple of the buffer) and the parser is told the input ended.
            m_isStopped = false;
            status = XML_Parse(m_parser, m_buffer, m_bufferFilled, m_isFileDone ? 1 : 0);
        }
        if (status == XML_STATUS_SUSPENDED) {
            // The chunk in m_buffer may be only partly used here. The next call resumes it and
            // does not refill the buffer first.
            m_parseStatus = 1;
            return true;
        }
        // Reached for malformed XML and also when a callback called StopParser. In the second case
        // the real reason was logged by the callback, and the line below only reports the abort.
        if (status == XML_STATUS_ERROR) {
            m_state = STATE_FINISHED;
            const XML_Error code = XML_GetErrorCode(m_parser);
            const XML_LChar* text = XML_ErrorString(code);
            TALVIK_LOG_ERROR(Log(), s_file, s_namespace, "DSIXmlMessageReader", "ParseXMLFile",
                             "Parsing error occurred at line %d of file \"%s\": (%d) %s",
                             static_cast<int>(CurrentLine()), FileName().c_str(),
                             static_cast<int>(code), text ? text : "");
            TALVIK_THROW(std::runtime_error("XML_Parse() failed while parsing error message file."));
        }
        m_parseStatus = 0;
        if (m_isFileDone) {
            m_state = STATE_FINISHED;
            // A well-formed file without a Package is an error, not an empty result. The state is
            // already finished, so this is thrown once.
            if (!m_hasPackage)
                TALVIK_THROW(std::runtime_error("Error message file contained no package tag."));
            return false;
        }
        FillBuffer();
    }
}

ParserContext& ParserContext::FromUserData(void* in_userData)
{
    if (!in_userData)
        TALVIK_ABORT("Assertion Failed: %s", "in_userData");
    return *static_cast<ParserContext*>(in_userData);
}

void XMLCALL ParserContext::StartElementHandler(void* in_userData, const XML_Char* in_name,
                                                const XML_Char** in_attributes)
{
    ParserContext& self = FromUserData(in_userData);
    // Expat is C code and an exception must not unwind through it. It ends here and comes out of
    // ParseXMLFile as a parse failure.
    try {
        if (!self.m_isStopped)
            self.StartElement(in_name, in_attributes);
    } catch (...) {
        self.OnHandlerException("StartElementHandler");
    }
}

void XMLCALL ParserContext::EndElementHandler(void* in_userData, const XML_Char* in_name)
{
    ParserContext& self = FromUserData(in_userData);
    try {
        // Expat still sends the end event of an empty element whose start event aborted the parse.
        // Without this test an Error element lacking its Key would reach the sink under the
        // previous key.
        if (!self.m_isStopped)
            self.EndElement(in_name);
    } catch (...) {
        self.OnHandlerException("EndElementHandler");
    }
}

void XMLCALL ParserContext::CharacterDataHandler(void* in_userData, const XML_Char* in_text,
                                                 int in_length)
{
    ParserContext& self = FromUserData(in_userData);
    try {
        // Expat may deliver one text in several pieces, for example around an entity or a chunk
        // border, so pieces are appended. They are not null-terminated, hence the length. Text
        // outside an Error is ignored.
        if (!self.m_isStopped && self.m_state == STATE_ERROR && in_length > 0)
            self.m_message.append(in_text, static_cast<size_t>(in_length));
    } catch (...) {
        self.OnHandlerException("CharacterDataHandler");
    }
}

// Logs the exception in flight and aborts the parse. The log has its own try block, since a second
// exception would escape into expat.
void ParserContext::OnHandlerException(const char* in_function)
{
    try {
        const std::string text =
            Support::ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(
                Support::ENC_UTF_8);
        TALVIK_LOG_ERROR(Log(), s_file, "<GLOBAL NAMESPACE DSIXmlMessageReader>", "", in_function,
                         "Exception occured at line %lld of file '%s': %s",
                         static_cast<long long>(CurrentLine()), FileName().c_str(), text.c_str());
    } catch (...) {
        // The parse is stopped below whatever the log did.
    }
    if (!m_isStopped)
        StopParser();
}

// An element unknown at its level changes no state. Its end tag is then compared with the
// enclosing element's name and fails the parse: a Note inside Package is skipped at its start and
// rejected at its end.
void ParserContext::StartElement(const char* in_name, const XML_Char** in_attributes)
{
    switch (m_state) {
    case STATE_OUTSIDE:
        if (std::strcmp(in_name, "Messages") == 0)
            m_state = STATE_MESSAGES;
        break;
    case STATE_MESSAGES:
        if (std::strcmp(in_name, "Package") == 0) {
            m_state = STATE_PACKAGE;
            m_hasPackage = true;
            ProcessPackage(ExpatMap(in_attributes));
        }
        break;
    case STATE_PACKAGE:
        if (std::strcmp(in_name, "Error") == 0) {
            m_state = STATE_ERROR;
            // Character data is appended only, so the text of the previous Error has to go first.
            m_message.clear();
            ProcessError(ExpatMap(in_attributes));
        }
        break;
    case STATE_ERROR:
        TALVIK_LOG_ERROR(Log(), s_file, s_namespace, "ParserContext", "StartElementHandler",
                         "Unexpected nested element '%s' found under '%s' element in file '%s' "
                         "line %d",
                         in_name, "Error", FileName().c_str(), static_cast<int>(CurrentLine()));
        // An Error may hold text only; markup inside a message aborts the whole file.
        StopParser();
        break;
    default:
        TALVIK_INVALID_ENUM(m_state);
    }
}

void ParserContext::ProcessPackage(const ExpatMap& in_attributes)
{
    // Both attributes are required, and a missing one aborts the parse. The ID becomes the
    // component id given to the sink, so lookups match on the package and not on an Error's
    // Component attribute.
    const XML_Char* component = in_attributes.Find("DefaultComponent");
    if (!component) {
        OnMissingAttribute("Package", "DefaultComponent", "ProcessPackage");
        return;
    }
    m_packageDefaultComponent = FromUtf8(component);
    const XML_Char* id = in_attributes.Find("ID");
    if (!id) {
        OnMissingAttribute("Package", "ID", "ProcessPackage");
        return;
    }
    m_packageId = NumberConverter::ConvertStringToInt32(std::string(id), true);
}

void ParserContext::ProcessError(const ExpatMap& in_attributes)
{
    const XML_Char* key = in_attributes.Find("Key");
    if (!key) {
        OnMissingAttribute("Error", "Key", "ProcessError");
        return;
    }
    m_messageKey = FromUtf8(key);
    const XML_Char* code = in_attributes.Find("NativeErrorCode");
    if (!code) {
        OnMissingAttribute("Error", "NativeErrorCode", "ProcessError");
        return;
    }
    m_nativeErrorCode = NumberConverter::ConvertStringToInt32(std::string(code), true);
    const XML_Char* component = in_attributes.Find("Component");
    // Set for each Error, to null when the attribute is absent, so that a component named by an
    // earlier Error does not carry over.
    m_component = component ? FromUtf8(component) : talvik_wstring();
    const XML_Char* params = in_attributes.Find("Params");
    m_paramCount = params ? NumberConverter::ConvertStringToUInt16(std::string(params), true) : 0;
}

void ParserContext::OnMissingAttribute(const char* in_element, const char* in_attribute,
                                       const char* in_function)
{
    TALVIK_LOG_ERROR(Log(), s_file, s_namespace, "ParserContext", in_function,
                     "'%s' element with no '%s' attribute found in file '%s' line %d", in_element,
                     in_attribute, FileName().c_str(), static_cast<int>(CurrentLine()));
    StopParser();
}

void ParserContext::OnUnexpectedEndTag(const char* in_name)
{
    const XML_Error code = XML_GetErrorCode(m_parser);
    const XML_LChar* text = XML_ErrorString(code);
    TALVIK_LOG_ERROR(Log(), s_file, s_namespace, "DSIXmlMessageReader", "EndElementHandler",
                     "Unexpected end tag '%s' occurred on line %d of file \"%s\": (%d) %s", in_name,
                     static_cast<int>(CurrentLine()), FileName().c_str(), static_cast<int>(code),
                     text ? text : "");
    // Caught by EndElementHandler, which stops the parser. As this method always throws, the state
    // changes in EndElement run only for a matching tag.
    TALVIK_THROW(std::runtime_error("Unexpected end tag."));
}

void ParserContext::EndElement(const char* in_name)
{
    switch (m_state) {
    case STATE_OUTSIDE:
        OnUnexpectedEndTag(in_name);
        break;
    case STATE_MESSAGES:
        if (std::strcmp(in_name, "Messages") != 0)
            OnUnexpectedEndTag(in_name);
        m_state = STATE_OUTSIDE;
        break;
    case STATE_PACKAGE:
        if (std::strcmp(in_name, "Package") != 0)
            OnUnexpectedEndTag(in_name);
        m_state = STATE_MESSAGES;
        break;
    case STATE_ERROR:
        if (std::strcmp(in_name, "Error") != 0)
            OnUnexpectedEndTag(in_name);
        FinishError();
        break;
    default:
        TALVIK_INVALID_ENUM(m_state);
    }
}

// Builds the text and hands it over. The name in brackets is the one registered for the package
// id, else the Error's Component, else the package default. With no registered name, Component
// "Net", code 100 and body "Failed" this gives "[Net] (100) Failed", or "(100) Failed" without the
// prefix.
void ParserContext::FinishError()
{
    talvik_wstring text;
    if (m_prefixComponent) {
        const talvik_wstring* name = &m_packageDefaultComponent;
        ComponentNameMap::const_iterator it;
        if (m_componentNames && (it = m_componentNames->find(m_packageId)) != m_componentNames->end())
            name = &it->second;
        else if (!m_component.IsNull())
            name = &m_component;
        text = talvik_wstring(L"[") + *name + talvik_wstring(L"] ");
    } else {
        text = talvik_wstring(L"");
    }
    text += talvik_wstring(L"(") + NumberConverter::ConvertInt32ToWString(m_nativeErrorCode) +
            talvik_wstring(L") ");
    // An empty message is logged but still delivered, with its prefix and code alone.
    if (m_message.empty()) {
        TALVIK_LOG_DEBUG(Log(), s_file, s_namespace, "DSIXmlMessageReader", "EndElementHandler",
                         "Message for messagekey '%s' in file '%s' is empty.",
                         m_messageKey.GetAsAnsiString(Support::ENC_UTF_8).c_str(),
                         FileName().c_str());
    } else {
        talvik_wstring body;
        body.SetFromUTF8(m_message);
        text += body;
    }
    // Back in the package before the sink is called: if it suspends the parse, the resumed one
    // must expect the next Error or the end of the Package.
    m_state = STATE_PACKAGE;
    TALVIK_ASSERT(m_sink);
    if (m_sink->Add(m_packageId, m_messageKey, std::move(text), m_nativeErrorCode))
        SuspendParser();
}

// Aborts for good, unlike SuspendParser, and does nothing if already stopped. The file is closed
// because no further chunk will be read, and m_isStopped makes the callbacks drop what expat still
// sends.
void ParserContext::StopParser()
{
    if (m_isStopped)
        return;
    const XML_Status result = XML_StopParser(m_parser, XML_FALSE);
    if (result != XML_STATUS_OK)
        TALVIK_TRACE(1, "Unexpected result from XML_StopParser: %d", static_cast<int>(result));
    m_file->Close();
    m_isStopped = true;
}

void ParserContext::SuspendParser()
{
    XML_ParsingStatus status;
    XML_GetParsingStatus(m_parser, &status);
    // Expat refuses to suspend a parser twice, hence the check. m_isStopped stays false, which
    // tells the destructor that a suspended parse is left to end.
    if (status.parsing == XML_SUSPENDED || XML_StopParser(m_parser, XML_TRUE) != XML_STATUS_OK)
        TALVIK_ABORT("Assertion Failed: %s", "XML_StopParser(m_parser, XML_TRUE) == XML_STATUS_OK");
}

std::string ParserContext::FileName() const
{
    return MessageHelpers::ToUtf8(m_file->GetName());
}

long ParserContext::CurrentLine() const
{
    return static_cast<long>(XML_GetCurrentLineNumber(m_parser));
}

ILogger* ParserContext::Log() const { return MessageHelpers::DriverLog(); }

}  // namespace DSI
}  // namespace Talvik
