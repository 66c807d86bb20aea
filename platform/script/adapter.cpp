/*
 * Keeps a hash of functions under their upper-cased names and hands out pointers into it. Both
 * AddFunction overloads build a Function and pass it to Add, which checks it and replaces an entry
 * of the same name. SetTextEdit and SetTextRead change the entry that is there, so they must
 * follow the registration they belong to; a later registration of the name starts without them.
 * The first Find sets the seal that makes all of these throw.
 */
#include "platform/script/adapter.h"

#include <stdexcept>

namespace kestrava::script {

namespace {

// The empty test comes first because front() needs a character. Letters of any script pass, not
// just ASCII ones.
bool IsIdentifier(const QString& name) {
    if (name.isEmpty() || name.front().isDigit()) {
        return false;
    }
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u'_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

Adapter& Adapter::Shared() {
    static Adapter adapter;
    return adapter;
}

void Adapter::AddFunction(const QString& unit, const QString& name, int arg_count,
                          Routine routine) {
    if (!routine) {
        throw std::logic_error("script adapter: empty routine");
    }
    Add(Function{unit, name, arg_count, 0, std::move(routine), {}, {}});
}

void Adapter::AddFunction(const QString& unit, const QString& name, int arg_count,
                          std::initializer_list<int> by_ref, RefRoutine routine) {
    if (!routine) {
        throw std::logic_error("script adapter: empty routine");
    }
    // Positions {0, 2} give mask 5. An empty list leaves 0, so the by_ref tests below see such a
    // function as one without by-reference arguments.
    std::uint32_t mask = 0;
    for (int position : by_ref) {
        if (position < 0 || position >= arg_count) {
            throw std::logic_error("script adapter: by-reference position out of range");
        }
        mask |= 1u << position;
    }
    Add(Function{unit, name, arg_count, mask, {}, std::move(routine), {}});
}

void Adapter::Add(Function function) {
    if (IsSealed()) {
        throw std::logic_error("script adapter: functions are added only at start-up");
    }
    if (!IsIdentifier(function.name) || function.arg_count < 0 || function.arg_count > 32) {
        throw std::logic_error("script adapter: invalid function name or argument count");
    }
    QString key = function.name.toUpper();
    // This must run before the insert, which overwrites the old entry; hence the copy in
    // procedure_form. Only the entry replaced directly is looked at: a by-value function replaced
    // in turn does not hand its procedure form on.
    if (auto it = functions_.constFind(key);
        it != functions_.constEnd() && it->by_ref != 0 && function.by_ref == 0) {
        function.procedure_form = std::make_shared<const Function>(it.value());
    }
    functions_.insert(key, std::move(function));
}

void Adapter::SetTextEdit(const QString& name, TextEdit edit) {
    if (IsSealed()) {
        throw std::logic_error("script adapter: functions are added only at start-up");
    }
    auto it = functions_.find(name.toUpper());
    // The test for end() must stay first, as the others read the entry.
    if (it == functions_.end() || it->arg_count != 1 || it->by_ref != 0 || !edit) {
        throw std::logic_error("script adapter: a text edit needs a one-argument function");
    }
    it->text_edit = edit;
}

void Adapter::SetTextRead(const QString& name, TextRead read) {
    if (IsSealed()) {
        throw std::logic_error("script adapter: functions are added only at start-up");
    }
    auto it = functions_.find(name.toUpper());
    if (it == functions_.end() || it->arg_count != 1 || it->by_ref != 0 || !read) {
        throw std::logic_error("script adapter: a text read needs a one-argument function");
    }
    it->text_read = read;
}

const Function* Adapter::Find(QStringView name) const {
    // Once sealed, lookups only read the flag, so threads do not keep writing to the same memory.
    if (!sealed_.load(std::memory_order_relaxed)) {
        sealed_.store(true, std::memory_order_release);
    }
    auto it = functions_.constFind(name.toString().toUpper());
    return it == functions_.constEnd() ? nullptr : &it.value();
}

}  // namespace kestrava::script
