// Counted references, local dispatch through call methods, per-thread
// session contexts and the Call fault point.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "corvane/corvane.h"
#include "corvane/fault.h"
#include "thrown_code.h"

using namespace corvane;

namespace {

// Tests corvane's counted references, its in-process dispatch and its session contexts. A Recorder
// enters itself in the call-method table through its base's constructor, and a call on a Service
// then finds it by the service's class and the request's class name, which is the method. The
// fixture gives each test a new Service and clears the fault state and the thread's context, both
// of which outlast a test. Direct and Decorating override do_call instead, showing what every call
// overload passes through, with and without the table behind it.
constexpr const char* kClass = "test.corvane.Echo";
// Whole method names, class part included: a request made as Tuple(kPing) already says which
// method it is for, and the overloads that take a method put this text in its place.
constexpr const char* kPing = "test.corvane.Echo.ping";
constexpr const char* kPong = "test.corvane.Echo.pong";

// Counts its own destruction.
class Probe : public RefObject {
public:
    explicit Probe(int* deleted) : deleted_(deleted) {}
    // Adds to the caller's counter, which must therefore outlive the probe. Zero means still alive
    // and one means deleted once.
    ~Probe() override { ++*deleted_; }

private:
    int* deleted_;
};

// A call method that records what the middleware hands it.
class Recorder : public Service::CallMethod {
public:
    // Building a Recorder is what registers it, so its lifetime is the registration's: one that
    // goes out of scope no longer answers.
    Recorder(const char* class_name, const char* method, int32_t status)
        : CallMethod(class_name, method), status_(status) {}

    // The target comes by value, which is the one extra counted reference the tests look for.
    // Everything is recorded before `body` runs, so a body that raises still leaves the call
    // counted; when a body is set, its result is returned instead of status_.
    int32_t invoke(AutoRef<Service> target, const Tuple& request, Tuple& reply) override {
        ++calls;
        target_ = target.get();
        refs_during_call = target->ref_count();
        request_ = request;
        reply.set_int("status", status_);
        if (body) return body(target, request, reply);
        return status_;
    }

    int calls = 0;
    // Kept for comparing addresses only. It holds no count, so recording a call neither keeps the
    // service alive nor disturbs the counts under test.
    Service* target_ = nullptr;
    long refs_during_call = 0;
    Tuple request_;
    // Optional behaviour for one test; while it is empty, invoke answers status_.
    std::function<int32_t(AutoRef<Service>&, const Tuple&, Tuple&)> body;

private:
    int32_t status_;
};

class ServiceTest : public ::testing::Test {
protected:
    // Clears before as well as after the test, since fault counts, armed faults and the thread's
    // context would otherwise carry over from whatever ran earlier on this thread.
    void SetUp() override {
        fault::reset();
        Service::clear_session_context();
        service_->set_name("echo_one");
    }
    void TearDown() override {
        fault::reset();
        Service::clear_session_context();
    }

    // The only reference between calls, so ref_count() is 1 outside a call and 2 inside a handler.
    // It is released with the fixture, after TearDown.
    AutoRef<Service> service_{new Service(kClass)};
};

// ---- counted references ------------------------------------------------------

TEST(CountedReference, CopiesCountMovesDoNotAndTheLastReleaseDeletes) {
    int deleted = 0;
    auto* p = new Probe(&deleted);
    // A new object starts at zero, not one: it belongs to nobody until the first reference
    // attaches.
    EXPECT_EQ(p->ref_count(), 0);
    {
        AutoRefBase a(p);
        EXPECT_EQ(p->ref_count(), 1);
        AutoRefBase b(a);
        EXPECT_EQ(p->ref_count(), 2);
        AutoRefBase c(std::move(b));
        EXPECT_TRUE(b.is_empty());
        EXPECT_EQ(c.get_(), p);
        EXPECT_EQ(p->ref_count(), 2);

        AutoRefBase d;
        d = c;
        EXPECT_EQ(p->ref_count(), 3);
        d = std::move(c);  // d's own reference is released, c's moves in
        EXPECT_TRUE(c.is_empty());
        EXPECT_EQ(p->ref_count(), 2);

        // The holders are now `a` and `d`, the moves having emptied `b` and `c`. Emptying `a`
        // leaves `d` alone, and its destruction at the end of the block deletes the probe.
        a.set_(nullptr);
        EXPECT_TRUE(a.is_empty());
        EXPECT_EQ(p->ref_count(), 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(CountedReference, TakingAnotherObjectReleasesTheOldOne) {
    // Declared ahead of the references so as to outlive them: locals go in reverse order, and the
    // probes still held at the end write to these counters.
    int first = 0, second = 0;
    AutoRef<Probe> r(new Probe(&first));
    // The old probe had this one holder, so taking the new one deletes it at once, while the new
    // one goes from 0 to 1.
    r.set(new Probe(&second));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(r.get()->ref_count(), 1);

    AutoRef<Probe> other(new Probe(&first));
    r = other;  // copy-assignment drops the second probe
    EXPECT_EQ(second, 1);
    EXPECT_EQ(other.get()->ref_count(), 2);
}

TEST(CountedReference, SelfAssignmentAndRetakingTheSameObjectKeepIt) {
    int deleted = 0;
    AutoRefBase a(new Probe(&deleted));
    RefObject* p = a.get_();
    AutoRefBase& alias = a;

    a = alias;
    EXPECT_EQ(a.get_(), p);
    EXPECT_EQ(p->ref_count(), 1);
    // A move normally empties its source, but here source and target are one reference, which has
    // to keep its object and its count of 1.
    a = std::move(alias);
    EXPECT_EQ(a.get_(), p);
    EXPECT_EQ(p->ref_count(), 1);
    a.set_(p);  // releasing before attaching would delete it here
    EXPECT_EQ(a.get_(), p);
    EXPECT_EQ(p->ref_count(), 1);
    EXPECT_EQ(deleted, 0);

    a.set_(nullptr);
    EXPECT_EQ(deleted, 1);
}

TEST(CountedReference, NestedAndInterfaceReleasesCountLikeTheirPlainForms) {
    int deleted = 0;
    class ProbeInterface : public Interface {
    public:
        explicit ProbeInterface(int* d) : d_(d) {}
        ~ProbeInterface() override { ++*d_; }

    private:
        int* d_;
    };
    auto* p = new ProbeInterface(&deleted);
    // Each of these returns the count after its change, and the nested and plain forms work on the
    // same count: 1, 2, back to 1, then 0.
    EXPECT_EQ(p->nested_attach(), 1);
    EXPECT_EQ(p->attach(), 2);
    EXPECT_EQ(p->nested_release(), 1);
    EXPECT_EQ(deleted, 0);
    // Reaching zero deletes the object, so `p` dangles from here on and only `deleted` may be
    // read.
    EXPECT_EQ(p->interface_release(), 0);
    EXPECT_EQ(deleted, 1);
}

TEST(CountedReference, EmptyReferenceRaisesOnUse) {
    AutoRef<Service> empty;
    // The arrow operator raises the code, before get_service could run on a null pointer.
    EXPECT_EQ(thrown_code([&] { empty->get_service(); }), error::EmptyReference);
}

// ---- local services ----------------------------------------------------------

TEST_F(ServiceTest, LocalServiceAnswersForItself) {
    EXPECT_EQ(service_->get_service(), service_.get());
    EXPECT_FALSE(service_->is_proxy());
    EXPECT_EQ(service_->Run(), 0);
    CriticalSection* cs = service_->get_cs();
    ASSERT_NE(cs, nullptr);
    // The same critical section comes back on each request, without which two callers locking it
    // would not exclude each other.
    EXPECT_EQ(service_->get_cs(), cs);
    // Connecting is for proxies. A local service answers with a status, raising nothing, and keeps
    // its class and name, as the next checks show.
    EXPECT_EQ(service_->connect("test.corvane.Echo:echo_one", "TCPIP:127.0.0.1:9"), error::NotConnected);
    EXPECT_EQ(service_->class_name(), kClass);
    EXPECT_EQ(service_->name(), "echo_one");

    // A null class or name is accepted and reads back as empty text.
    const Service unnamed(nullptr);
    EXPECT_TRUE(unnamed.class_name().is_empty());
    service_->set_name(nullptr);
    EXPECT_TRUE(service_->name().is_empty());
}

// ---- dispatch through call methods -------------------------------------------

TEST_F(ServiceTest, HandlerReceivesTheTargetRequestAndReplyAndItsStatusComesBack) {
    // A positive, a zero and a negative status: the negative one too is returned, not raised. Each
    // round's Recorder is destroyed before the next registers.
    for (const int32_t status : {7, 0, -42}) {
        SCOPED_TRACE(status);
        Recorder ping(kClass, kPing, status);
        Tuple request(kPing);
        request.set_int("x", 5);
        Tuple reply("reply");
        EXPECT_EQ(service_->call(request, reply), status);
        EXPECT_EQ(ping.calls, 1);
        EXPECT_EQ(ping.target_, service_.get());
        EXPECT_EQ(ping.refs_during_call, 2);  // the handler's own counted reference
        EXPECT_EQ(service_->ref_count(), 1);
        EXPECT_EQ(ping.request_, request);
        EXPECT_EQ(reply.get_int("status", 0), status);
        // The handler wrote its field into the caller's own tuple, so the class name given before
        // the call is still there.
        EXPECT_EQ(reply.class_name(), Symbol("reply"));
    }
}

TEST_F(ServiceTest, WithoutACallMethodTheStatusIsNoSuchMethod) {
    // Keyed by service class and method: neither half alone answers.
    Recorder other_class("test.corvane.Other", kPing, 1);
    Recorder other_method(kClass, kPong, 1);
    Tuple request(kPing);
    Tuple reply("reply");
    reply.set_int("kept", 3);
    const Tuple before = reply;
    // The table holds Other with ping and Echo with pong, while this call looks for Echo with
    // ping. The failure is a returned status, also for a null method, and the reply keeps its
    // field.
    EXPECT_EQ(service_->call(request, reply), error::NoSuchMethod);
    EXPECT_EQ(service_->call("test.corvane.Echo.missing", request, reply), error::NoSuchMethod);
    EXPECT_EQ(service_->call(nullptr, request, reply), error::NoSuchMethod);
    EXPECT_EQ(reply, before);
    EXPECT_EQ(other_class.calls + other_method.calls, 0);
}

TEST_F(ServiceTest, ALaterCallMethodReplacesAndOnlyTheRegisteredOneUnregisters) {
    Tuple request(kPing);
    Tuple reply;
    // On the heap so that it can be destroyed while its successor is still registered, which a
    // plain local in this order could not be.
    auto first = std::make_unique<Recorder>(kClass, kPing, 1);
    EXPECT_EQ(service_->call(request, reply), 1);
    {
        Recorder second(kClass, kPing, 2);
        EXPECT_EQ(service_->call(request, reply), 2);
        first.reset();  // replaced already: its destruction leaves the second in place
        EXPECT_EQ(service_->call(request, reply), 2);
    }
    // Removing the second does not bring the first back: the pair has no call method until another
    // one registers.
    EXPECT_EQ(service_->call(request, reply), error::NoSuchMethod);
    Recorder third(kClass, kPing, 3);
    EXPECT_EQ(service_->call(request, reply), 3);
    EXPECT_FALSE(third.is_oneway());
    EXPECT_EQ(third.class_name(), kClass);
    EXPECT_EQ(third.method_name(), kPing);
}

TEST_F(ServiceTest, EveryOverloadReachesTheHandlerAndCountsOneCall) {
    Recorder ping(kClass, kPing, 9);
    Tuple plain(kPing);
    plain.set_int("x", 1);
    Tuple unrelated("test.corvane.Unrelated");  // method overloads rename it
    unrelated.set_int("x", 1);
    const Tuple ctx("ctx");
    const struct {
        const char* what;
        const Tuple& request;
        std::function<int32_t(Service&, const Tuple&, Tuple&)> call;
    } overloads[] = {
        {"call(request, reply)", plain, [](Service& s, const Tuple& q, Tuple& r) { return s.call(q, r); }},
        {"call(request, reply, context)", plain,
         [&](Service& s, const Tuple& q, Tuple& r) { return s.call(q, r, ctx); }},
        {"call(method, request, reply)", unrelated,
         [](Service& s, const Tuple& q, Tuple& r) { return s.call(kPing, q, r); }},
        {"call(method, request, reply, context)", unrelated,
         [&](Service& s, const Tuple& q, Tuple& r) { return s.call(kPing, q, r, ctx); }},
    };
    for (const auto& o : overloads) {
        SCOPED_TRACE(o.what);
        // A copy, because o.request refers to a tuple shared by two rows; comparing with it shows
        // that renaming was done on something other than the caller's tuple.
        const Tuple sent = o.request;
        ping.calls = 0;
        fault::reset();
        Tuple reply;
        EXPECT_EQ(o.call(*service_.get(), o.request, reply), 9);
        EXPECT_EQ(ping.calls, 1);
        EXPECT_EQ(fault::count(fault::Op::Call), 1u);
        EXPECT_EQ(ping.request_.class_name(), Symbol(kPing));
        EXPECT_EQ(ping.request_.get_int("x", 0), 1);
        EXPECT_EQ(o.request, sent);  // the caller's request is not renamed

        // An armed Call fault stops this overload before the handler runs.
        fault::arm(fault::Op::Call, 1, nullptr, -77);
        Tuple untouched("r");
        EXPECT_EQ(thrown_code([&] { o.call(*service_.get(), o.request, untouched); }), -77);
        EXPECT_EQ(ping.calls, 1);
        EXPECT_EQ(untouched, Tuple("r"));
        EXPECT_EQ(o.call(*service_.get(), o.request, reply), 9);
        EXPECT_EQ(ping.calls, 2);
        // Three calls since the reset: the one that went through, the one the fault stopped and
        // the one after it. A stopped call is counted too, and an armed fault is spent once it
        // fires.
        EXPECT_EQ(fault::count(fault::Op::Call), 3u);
    }
}

// A service that takes its calls directly, as a proxy does.
class Direct : public Service {
public:
    Direct() : Service(kClass) {}
    using Service::do_call;
    // Does not forward to the base, so the call-method table is never consulted. The 11 differs
    // from the registered Recorder's 1, which tells who answered.
    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple& context) override {
        ++calls;
        request_ = request;
        context_ = context;
        reply.set_bool("direct", true);
        return 11;
    }
    int calls = 0;
    Tuple request_;
    Tuple context_;
};

TEST_F(ServiceTest, AnOverridingServiceGetsEveryEntryPointCountedOnce) {
    Recorder ping(kClass, kPing, 1);  // bypassed by the override
    AutoRef<Direct> direct(new Direct());
    Tuple request(kPong);
    Tuple reply;

    EXPECT_EQ(direct->call(request, reply), 11);
    EXPECT_EQ(direct->request_, request);
    // With no context set on the thread, do_call still gets a tuple, an empty one.
    EXPECT_EQ(direct->context_, Tuple());  // no session context yet

    Tuple session("session");
    session.set_int("id", 4);
    direct->set_session_context(session);
    EXPECT_EQ(direct->call(kPing, request, reply), 11);
    EXPECT_EQ(direct->request_.class_name(), Symbol(kPing));
    EXPECT_EQ(direct->context_, session);  // the thread's context goes along

    EXPECT_EQ(direct->call(kPing, request, reply, Tuple("given")), 11);
    // A context given with the call takes the place of the thread's, which is still set at this
    // point.
    EXPECT_EQ(direct->context_, Tuple("given"));

    EXPECT_EQ(direct->calls, 3);
    EXPECT_EQ(ping.calls, 0);
    EXPECT_TRUE(reply.get_bool("direct", false));
    // Direct never enters the base's do_call, so the counting has to happen before do_call is
    // reached.
    EXPECT_EQ(fault::count(fault::Op::Call), 3u);
}

// A service that looks at each call and passes it on to the base.
class Decorating : public Service {
public:
    Decorating() : Service(kClass) {}
    using Service::do_call;
    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple& context) override {
        ++seen;
        return Service::do_call(request, reply, context);
    }
    int seen = 0;
};

TEST_F(ServiceTest, AnOverrideThatForwardsToTheBaseIsStillOneCall) {
    Recorder ping(kClass, kPing, 5);
    AutoRef<Decorating> s(new Decorating());
    Tuple request(kPing);
    Tuple reply;
    EXPECT_EQ(s->call(request, reply), 5);
    // The base's do_call runs here as well; if it counted on its own account, this would be 2.
    EXPECT_EQ(fault::count(fault::Op::Call), 1u);
    EXPECT_EQ(s->call(request, reply, Tuple()), 5);
    EXPECT_EQ(fault::count(fault::Op::Call), 2u);
    EXPECT_EQ(s->call(kPing, Tuple("x"), reply), 5);
    EXPECT_EQ(fault::count(fault::Op::Call), 3u);
    EXPECT_EQ(s->seen, 3);
    EXPECT_EQ(ping.calls, 3);
    EXPECT_EQ(ping.target_, s.get());
}

TEST_F(ServiceTest, AHandlerMayCallAndRegisterWhileItRuns) {
    Recorder pong(kClass, kPong, 3);
    std::unique_ptr<Recorder> late;
    Recorder ping(kClass, kPing, 0);
    ping.body = [&](AutoRef<Service>& target, const Tuple&, Tuple& reply) {
        // Both need the call-method table: a lock held around the handler
        // would deadlock here.
        late = std::make_unique<Recorder>(kClass, "test.corvane.Echo.late", 4);
        Tuple inner(kPong);
        // The inner call returns 3, so the outer one returns 13, a value neither Recorder would
        // give by its status alone.
        return target->call(inner, reply) + 10;
    };
    Tuple request(kPing);
    Tuple reply;
    EXPECT_EQ(service_->call(request, reply), 13);
    EXPECT_EQ(pong.calls, 1);
    EXPECT_EQ(pong.target_, service_.get());
    // One reference from the fixture, one from ping's running invoke and one from pong's own.
    EXPECT_EQ(pong.refs_during_call, 3);
    EXPECT_EQ(fault::count(fault::Op::Call), 2u);  // the nested call counts on its own
    EXPECT_EQ(service_->call(Tuple("test.corvane.Echo.late"), reply), 4);
}

TEST_F(ServiceTest, AnIntegerRaisedByAHandlerReachesTheCaller) {
    Recorder ping(kClass, kPing, 0);
    // The return type is spelled out because the body only raises and has no return statement to
    // deduce it from.
    ping.body = [](AutoRef<Service>&, const Tuple&, Tuple&) -> int32_t { corvane::raise(-55); };
    Tuple reply;
    EXPECT_EQ(thrown_code([&] { service_->call(Tuple(kPing), reply); }), -55);
    EXPECT_EQ(service_->ref_count(), 1);  // the handler's reference was released
    // The next call is counted and dispatched normally.
    ping.body = nullptr;
    EXPECT_EQ(service_->call(Tuple(kPing), reply), 0);
    // The call that raised counts like the one that returned.
    EXPECT_EQ(fault::count(fault::Op::Call), 2u);
}

// ---- session contexts --------------------------------------------------------

TEST_F(ServiceTest, GetWithoutAContextAnswersFalseAndLeavesTheArgument) {
    Tuple arg("keep");
    arg.set_int("x", 1);
    const Tuple before = arg;
    EXPECT_FALSE(service_->get_session_context(arg));
    EXPECT_EQ(arg, before);

    service_->set_session_context(Tuple("ctx"));
    // Once cleared, the thread is as if no context had ever been set: the answer is false and the
    // argument stays as it was.
    Service::clear_session_context();
    EXPECT_FALSE(service_->get_session_context(arg));
    EXPECT_EQ(arg, before);
}

// The context is read into tuples that already hold something, as a caller
// that saves it into the same tuple around every call does: each read gives
// exactly the context, whatever the tuple held before.
TEST_F(ServiceTest, ReadingIntoATupleThatHoldsFieldsGivesExactlyTheContext) {
    const AString referent("kept by the caller");
    Tuple ctx("ctx");
    ctx.set_astring("class", "a class name longer than a short text");
    ctx.set_int("id", 7);
    ctx.set_cref_astring("ref", referent);
    Tuple more("more");
    more.set_int("class", 1);  // another type under the same name
    more.set_int("id", 2);
    more.set_astring("ref", "a copy, not a reference");
    more.set_double("extra", 1.5);
    Tuple fewer("fewer");
    fewer.set_int("id", 2);
    const struct {
        const char* what;
        Tuple into;
    } cases[] = {
        {"a tuple of nothing", Tuple()},
        {"a tuple of more fields", more},
        {"a tuple of fewer fields", fewer},
        {"the context itself", ctx},
    };
    service_->set_session_context(ctx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tuple into = c.into;
        for (int round = 0; round < 2; ++round) {  // the second into its own copy
            ASSERT_TRUE(service_->get_session_context(into));
            EXPECT_EQ(into, ctx) << into.to_string();
            EXPECT_EQ(into.class_name(), Symbol("ctx"));
            // The fields are class, id and ref, in that order. A leftover "extra" would make four,
            // and index 2 must still be a reference, not a copy of its text.
            ASSERT_EQ(into.field_count(), 3u);
            EXPECT_TRUE(into.field_is_ref(2));
            EXPECT_FALSE(into.field_is_ref(0));
        }
    }
    // The stored context refers to `referent`, a local of this test, so it is cleared while that
    // is alive; TearDown runs only after the body's locals are gone.
    Service::clear_session_context();
}

TEST_F(ServiceTest, TheContextBelongsToTheThreadAndIsCopied) {
    Tuple ctx("ctx");
    ctx.set_int("id", 1);
    service_->set_session_context(ctx);
    ctx.set_int("id", 2);  // the stored context is a copy

    const Service other("test.corvane.Other");
    Tuple got;
    // Read through a service of another class: the context goes with the thread, whichever service
    // sets or reads it.
    ASSERT_TRUE(other.get_session_context(got));
    EXPECT_EQ(got.get_int("id", 0), 1);
    got.set_int("id", 3);
    Tuple again;
    ASSERT_TRUE(service_->get_session_context(again));
    EXPECT_EQ(again.get_int("id", 0), 1);

    service_->set_session_context(ctx);  // replaces
    ASSERT_TRUE(service_->get_session_context(again));
    EXPECT_EQ(again, ctx);
}

// Setting a context equal to the thread's leaves it as it is, but a context
// with a field set by reference is still taken as given: its copy follows
// the new referent.
TEST_F(ServiceTest, SettingAnEqualContextKeepsWhatItRefersTo) {
    Tuple plain("ctx");
    plain.set_astring("who", "first");
    service_->set_session_context(plain);
    service_->set_session_context(plain);
    Tuple got;
    ASSERT_TRUE(service_->get_session_context(got));
    EXPECT_EQ(got, plain);
    EXPECT_FALSE(got.field_is_ref(0));

    AString who("first");
    Tuple by_reference("ctx");
    by_reference.set_cref_astring("who", who);
    // Equality compares the texts, not how they are held. Being equal is therefore not enough
    // reason to skip a set, or the stored context would keep its own "first".
    ASSERT_EQ(by_reference, plain);
    service_->set_session_context(by_reference);
    who = AString("second");
    ASSERT_TRUE(service_->get_session_context(got));
    EXPECT_TRUE(got.field_is_ref(0));
    AString text;
    got.get_astring("who", text);
    EXPECT_EQ(text, "second");
    Service::clear_session_context();
}

TEST_F(ServiceTest, SelfContextNamesTheServiceClassAndName) {
    Tuple self("stale");
    self.set_int("old", 1);
    service_->get_self_session_context(self);
    EXPECT_EQ(self.class_name(), Symbol("corvane.SessionContext"));
    // Exactly two fields: the stale "old" is gone, so the tuple is replaced, not added to.
    ASSERT_EQ(self.field_count(), 2u);
    AString text;
    EXPECT_TRUE(self.get_astring("class", text));
    EXPECT_EQ(text, kClass);
    EXPECT_TRUE(self.get_astring("service", text));
    EXPECT_EQ(text, "echo_one");

    service_->set_self_session_context();
    Tuple got;
    ASSERT_TRUE(service_->get_session_context(got));
    EXPECT_EQ(got, self);
}

TEST_F(ServiceTest, EachThreadSeesItsOwnContext) {
    Tuple mine("main");
    service_->set_session_context(mine);

    // Two threads set their contexts, wait until both have, then read back.
    std::mutex m;
    std::condition_variable cv;
    int ready = 0;
    bool saw_none[2] = {false, false};
    bool read_own[2] = {false, false};
    auto worker = [&](int i) {
        const Service s(kClass);
        Tuple probe("untouched");
        saw_none[i] = !s.get_session_context(probe) && probe == Tuple("untouched");
        Tuple own("thread");
        own.set_int("i", i);
        Service tmp(kClass);
        tmp.set_session_context(own);
        {
            std::unique_lock<std::mutex> lock(m);
            ++ready;
            cv.notify_all();
            // Waits until both contexts are set, so that one shared between threads would be
            // caught on reading back. The time limit turns a thread that never arrives into a
            // failed check on `ready` instead of a hang.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return ready == 2; });
        }
        Tuple got;
        read_own[i] = s.get_session_context(got) && got == own;
        // The thread ends with its context still set: cleaned up at exit.
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    // The joins come first, so the workers' writes to `ready` and to their own array elements can
    // be read here without the lock.
    EXPECT_EQ(ready, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(saw_none[i]) << i;
        EXPECT_TRUE(read_own[i]) << i;
    }
    Tuple got;
    ASSERT_TRUE(service_->get_session_context(got));
    EXPECT_EQ(got, mine);
}

}  // namespace
