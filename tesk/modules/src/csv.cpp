// csv: runs a block once per data record of a CSV file, handing it the
// record and an index of the header's column names.

#include <unordered_map>

#include "common.h"
#include "tesk/modules/csv_reader.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

// One record: a list of its fields as texts.
class StringSlice final : public Object, public Listable {
 public:
  explicit StringSlice(std::vector<std::string> fields) : fields_(std::move(fields)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Other; }
  void appendStr(std::string& out) const override {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (i) out += ',';
      out += fields_[i];
    }
  }
  [[nodiscard]] bool truthy() const override { return !fields_.empty(); }
  [[nodiscard]] Listable* asListable() override { return this; }
  [[nodiscard]] Value index(int64_t i) override { return Value::string(fields_[static_cast<size_t>(i)]); }
  [[nodiscard]] int64_t len() override { return static_cast<int64_t>(fields_.size()); }

 private:
  std::vector<std::string> fields_;
};

// Column name -> position, from the header record. A repeated name keeps
// its last position.
class HeaderIndexObject final : public Object, public Hashable {
 public:
  explicit HeaderIndexObject(std::vector<std::string> names) : names_(std::move(names)) {
    for (size_t i = 0; i < names_.size(); ++i) index_[names_[i]] = static_cast<int64_t>(i);
  }
  [[nodiscard]] Kind kind() const override { return Kind::Other; }
  // The names in column order; a repeated name shows once, where it counts.
  void appendStr(std::string& out) const override {
    bool first = true;
    for (size_t i = 0; i < names_.size(); ++i) {
      if (index_.at(names_[i]) != static_cast<int64_t>(i)) continue;
      if (!first) out += ',';
      first = false;
      out += names_[i];
    }
  }
  [[nodiscard]] bool truthy() const override { return !index_.empty(); }
  [[nodiscard]] Hashable* asHashable() override { return this; }
  Result<void> each(const EachFn& fn) override {
    for (const auto& [name, pos] : index_) {
      if (auto r = fn(name, Value::integer(pos)); !r) return r;
    }
    return {};
  }
  [[nodiscard]] int64_t len() override { return static_cast<int64_t>(index_.size()); }
  [[nodiscard]] Value value(const std::string& key) override {
    auto it = index_.find(key);
    return it == index_.end() ? Value() : Value::integer(it->second);
  }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, int64_t> index_;
};

Result<HostValue> eachRecord(FileSystem& fs, const Context& ctx, CallArgs& args) {
  std::string path;
  Invokable block;
  if (auto r = args.bind(&path, &block); !r) return std::unexpected(r.error());
  auto file = fs.open(path);
  if (!file) return std::unexpected(file.error());
  CsvReader reader(**file);

  std::vector<std::string> fields;
  auto got = reader.read(fields);
  if (!got) return std::unexpected(got.error());
  if (!*got) return fail("EOF");
  const Value header = make<HeaderIndexObject>(std::move(fields));

  for (;;) {
    got = reader.read(fields);
    if (!got) return std::unexpected(got.error());
    if (!*got) return HostValue();
    if (ctx.cancelled()) return fail(ctx.error());
    // The block's result is ignored, whatever its kind.
    auto r = block.invokeValues(ctx, {make<StringSlice>(std::move(fields)), header});
    if (!r) return std::unexpected(r.error());
    fields = {};
  }
}

}  // namespace

Module csvModule(std::shared_ptr<FileSystem> fs) {
  if (!fs) fs = osFileSystem();
  return Module{
      {"each-record", [fs](const Context& ctx, CallArgs& args) { return eachRecord(*fs, ctx, args); }}};
}

}  // namespace tesk::modules
