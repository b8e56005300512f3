# fish completion for pomly.
#
# The program lists its own candidates: given the words typed so far and the
# argument --generate-bash-completion last, it prints the commands of that
# level, the flags of the command being typed when the last word begins with
# "-", or the names a flag's value may take when the word follows such a flag;
# a last line ":files" asks for file names too. With SHELL ending in "zsh"
# each command comes as "name:usage", which becomes fish's name and
# description.

function __pomly_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program (string replace -r -- '^~/' "$HOME/" $tokens[1])
    # The words before the cursor, then the one under it when it is a flag
    # being typed. Any other word is sent as an empty one: the program
    # then lists the commands of the level, or the values of the flag
    # before it (not the flags, as it would after a flag such as -d), and
    # a command name typed in full still completes as a name.
    set -l args $tokens[2..-1]
    if string match -q -- '-*' $current
        set -a args $current
    else
        set -a args ''
    end
    set -l candidates (SHELL=zsh $program $args --generate-bash-completion 2>/dev/null)
    set -l files
    if test (count $candidates) -gt 0; and test "$candidates[-1]" = ':files'
        set files 1
        set -e candidates[-1]
    end
    if set -q candidates[1]
        string replace -r -- '^([^:]*):' '$1\t' $candidates
    end
    if set -q files[1]
        # A value that may name a file: file names besides the names offered.
        __fish_complete_path $current
    end
end

complete -c pomly -f -a '(__pomly_complete)'
