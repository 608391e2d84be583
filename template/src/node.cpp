/*
 * Turns parse tree nodes back into template syntax and tests whether a tree has content. Each
 * writeTo() appends to the caller's string and calls its children in source order, so one buffer
 * collects the whole subtree. Child pointers other than the else list and the template argument
 * must be set before printing.
 */
#include "node.h"

#include "text.h"

namespace tmpl::detail {

void TextNode::writeTo(std::string& out) const { out += text; }

void ChainNode::writeTo(std::string& out) const {
  // Without the parentheses, (a | b).c would print as a | b.c, tying the field to b alone.
  if (node->type == NodeType::Pipe) {
    out += "(";
    node->writeTo(out);
    out += ")";
  } else {
    node->writeTo(out);
  }
  for (const auto& f : field) out += "." + f;
}

void CommandNode::writeTo(std::string& out) const {
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out += " ";
    // A nested pipeline needs its parentheses back to remain a single argument.
    if (args[k]->type == NodeType::Pipe) {
      out += "(";
      args[k]->writeTo(out);
      out += ")";
    } else {
      args[k]->writeTo(out);
    }
  }
}

void PipeNode::writeTo(std::string& out) const {
  if (!decl.empty()) {
    for (std::size_t k = 0; k < decl.size(); ++k) {
      if (k > 0) out += ", ";
      decl[k]->writeTo(out);
    }
    out += " := ";
  }
  for (std::size_t k = 0; k < cmds.size(); ++k) {
    if (k > 0) out += " | ";
    cmds[k]->writeTo(out);
  }
}

void BranchNode::writeTo(std::string& out) const {
  out += type == NodeType::If ? "{{if " : type == NodeType::Range ? "{{range " : "{{with ";
  pipe->writeTo(out);
  out += "}}";
  list->writeTo(out);
  if (elseList) {
    out += "{{else}}";
    elseList->writeTo(out);
  }
  out += "{{end}}";
}

void TemplateNode::writeTo(std::string& out) const {
  out += "{{template ";
  appendQuoted(out, name, false);
  if (pipe) {
    out += " ";
    pipe->writeTo(out);
  }
  out += "}}";
}

bool isEmptyTree(const Node* n) {
  if (n == nullptr) return true;
  switch (n->type) {
    case NodeType::Comment:
      return true;
    case NodeType::List:
      for (const auto& c : static_cast<const ListNode*>(n)->nodes) {
        if (!isEmptyTree(c.get())) return false;
      }
      return true;
    case NodeType::Text: {
      const std::string& t = static_cast<const TextNode*>(n)->text;
      for (char c : t) {
        // The ASCII white space characters; a template's own text is rarely more exotic.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
      }
      return true;
    }
    default:
      // Other nodes count as content, even an action that would print nothing.
      return false;
  }
}

}  // namespace tmpl::detail
