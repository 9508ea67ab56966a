/*
 * Each post method wraps its call in a callable that repeats it on whichever listener it is later
 * given, then hands it to Deliver. Deliver runs the callable against the target at once or, while
 * the listener is holding, appends it to a queue. Release replays that queue in arrival order and
 * Drop discards it; both end the hold. Errors are held just as warnings are, so a caller that
 * holds must finish with one of the two before kept diagnostics can appear or be forgotten.
 */
#include "HeldWarningListener.h"

#include <utility>

#include "ErrorException.h"

namespace Talvik {
namespace ODBC {

using Support::DiagState;
using Support::ErrorException;
using Support::IWarningListener;
using Support::SQLState;
using Support::talvik_wstring;

// Names the same vector type that the header spells out, so the definitions below still match the
// declared overrides.
typedef std::vector<talvik_wstring> Params;

// The callable is taken by value so that it can be moved into the queue. When nothing is held it
// runs before this returns, and an exception from the target reaches the poster.
void HeldWarningListener::Deliver(Post in_post)
{
    if (m_held)
        m_kept.push_back(std::move(in_post));
    else
        in_post(m_target);
}

// With A and B posted during a hold, Release posts A, then B, and a later C goes straight to the
// target. Without a hold the queue is empty and nothing is posted.
void HeldWarningListener::Release()
{
    // Cleared before the replay, so a post made while the replay runs goes to the target instead
    // of waiting in the queue for another release.
    m_held = false;
    std::vector<Post> kept;
    // The member is emptied before the first replay. A nested post therefore cannot disturb the
    // loop, and if the target throws, the posts not yet replayed go away with the local vector
    // rather than turning up in a later release.
    kept.swap(m_kept);
    for (Post& post : kept)
        post(m_target);
}

void HeldWarningListener::Drop() noexcept
{
    m_held = false;
    // Destroys the callables and the argument copies in them without running any.
    m_kept.clear();
}

void HeldWarningListener::PostError(DiagState in_diagState, int in_componentId,
                                    const talvik_wstring& in_msgKey, const Params& in_msgParams,
                                    int in_rowNum, int in_colNum)
{
    // Capturing by value copies the key and parameters, which the caller may destroy long before a
    // release; a reference capture would dangle. The copies are made even when nothing is held,
    // because the callable exists before Deliver tests the flag.
    Deliver([=](IWarningListener& l) {
        l.PostError(in_diagState, in_componentId, in_msgKey, in_msgParams, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostError(DiagState in_diagState, int in_componentId,
                                    const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostError(in_diagState, in_componentId, in_msgKey, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostError(const SQLState& in_sqlState, int in_componentId,
                                    const talvik_wstring& in_msgKey, const Params& in_msgParams,
                                    int in_rowNum, int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostError(in_sqlState, in_componentId, in_msgKey, in_msgParams, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostError(const SQLState& in_sqlState, int in_componentId,
                                    const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostError(in_sqlState, in_componentId, in_msgKey, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostError(const ErrorException& in_exception)
{
    // The exception is copied too, so the post stays usable after the handler that caught the
    // original has ended.
    Deliver([=](IWarningListener& l) { l.PostError(in_exception); });
}

void HeldWarningListener::PostPreformattedError(DiagState in_diagState, int in_nativeErrorCode,
                                                const talvik_wstring& in_msgText, int in_rowNum,
                                                int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostPreformattedError(in_diagState, in_nativeErrorCode, in_msgText, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostPreformattedError(const SQLState& in_sqlState,
                                                int in_nativeErrorCode,
                                                const talvik_wstring& in_msgText, int in_rowNum,
                                                int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostPreformattedError(in_sqlState, in_nativeErrorCode, in_msgText, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostPreformattedWarning(DiagState in_diagState, int in_nativeErrorCode,
                                                  const talvik_wstring& in_msgText, int in_rowNum,
                                                  int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostPreformattedWarning(in_diagState, in_nativeErrorCode, in_msgText, in_rowNum,
                                  in_colNum);
    });
}

void HeldWarningListener::PostPreformattedWarning(const SQLState& in_sqlState,
                                                  int in_nativeErrorCode,
                                                  const talvik_wstring& in_msgText, int in_rowNum,
                                                  int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostPreformattedWarning(in_sqlState, in_nativeErrorCode, in_msgText, in_rowNum,
                                  in_colNum);
    });
}

void HeldWarningListener::PostWarning(DiagState in_diagState, int in_componentId,
                                      const talvik_wstring& in_msgKey, int in_rowNum,
                                      int in_colNum)
{
    // Row and column are fixed when the post is made: a warning for row 7 still names row 7 if it
    // is released when the walk has reached row 12.
    Deliver([=](IWarningListener& l) {
        l.PostWarning(in_diagState, in_componentId, in_msgKey, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostWarning(const SQLState& in_sqlState, int in_componentId,
                                      const talvik_wstring& in_msgKey, int in_rowNum,
                                      int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostWarning(in_sqlState, in_componentId, in_msgKey, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostWarning(DiagState in_diagState, int in_componentId,
                                      const talvik_wstring& in_msgKey, const Params& in_msgParams,
                                      int in_rowNum, int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostWarning(in_diagState, in_componentId, in_msgKey, in_msgParams, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostWarning(const SQLState& in_sqlState, int in_componentId,
                                      const talvik_wstring& in_msgKey, const Params& in_msgParams,
                                      int in_rowNum, int in_colNum)
{
    Deliver([=](IWarningListener& l) {
        l.PostWarning(in_sqlState, in_componentId, in_msgKey, in_msgParams, in_rowNum, in_colNum);
    });
}

void HeldWarningListener::PostWarning(const ErrorException& in_exception, DiagState in_diagState)
{
    // The state is captured beside the exception, since the replay needs both to post the
    // exception as a warning under the state chosen here.
    Deliver([=](IWarningListener& l) { l.PostWarning(in_exception, in_diagState); });
}

void HeldWarningListener::PostWarning(const ErrorException& in_exception,
                                      const SQLState& in_sqlState)
{
    Deliver([=](IWarningListener& l) { l.PostWarning(in_exception, in_sqlState); });
}

}  // namespace ODBC
}  // namespace Talvik
